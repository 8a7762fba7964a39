// What the stand-in for the authentication server knows, and the records that it derives from that.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "schema/messages/messages.h"

namespace ovra::standin {

// Somebody who can log in, by either of the first two members.
struct Account {
  std::string mobile;
  std::string email;
  std::string first_name;
  std::string last_name;
  std::vector<std::string> org_nums;
  std::vector<std::string> admin_for;
  bool super_user = false;  // Administers every organisation.
  bool may_create_organisations = false;
  std::vector<pb::PBSdLogin> trade_logins;
  int64_t id = 0;  // Given by the server.

  std::string Uuid() const;
  bool Administers(std::string_view org_num) const;

  // Blanks in a phone number and the case of an address do not count.
  bool IsKnownAs(std::string_view identifier) const;
};

struct Organisation {
  pb::PBOrganization record;
  pb::PBMachineTeams teams;
  pb::PBContractorTeamMembers members;
  pb::PBBoxes boxes;
};

struct Directory {
  // A one-time code that has been sent.
  struct Activation {
    std::string identifier;
    std::string app;
    int64_t code = 0;
  };

  struct Login {
    int64_t account_id = 0;
    pb::PBLoginIdentifierType by = pb::LOGIN_IDENTIFIER_TYPE_UNKNOWN;
  };

  std::vector<Account> accounts;
  std::map<std::string, Organisation, std::less<>> organisations;  // By number.
  std::vector<Activation> activations;                             // The id is the index.
  std::map<std::string, Login, std::less<>> logins;                // By token.
  std::map<std::string, std::string> push_tokens;                  // By device id.
  int64_t last_id = 0;

  Account& Add(Account account);
  Organisation& Put(const pb::PBOrganization& record);

  // Null when there is none.
  Account* FindAccount(std::string_view identifier);
  Organisation* FindOrganisation(std::string_view org_num);

  // A new token for an account that exists.
  std::string IssueToken(std::string_view identifier, std::string_view app);

  pb::PBOrganizations OrganisationsOf(const Account& account) const;
  pb::PBUser Me(const Account& account) const;

  // The teams are those of the team members who have the account's number or address.
  pb::PBOvraloggUser FieldUser(const Account& account) const;
};

}  // namespace ovra::standin
