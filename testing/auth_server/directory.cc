/*
 * Holds the accounts, organisations and logins in memory and builds the answers about users from
 * them. Accounts and organisations are stored separately and joined only when asked: by
 * organisation number for the lists of organisations, and by phone number or e-mail address for
 * the teams. Nothing here locks, so the caller must hold the directory's lock. The pointers and
 * references given out are into its containers and must not outlive it.
 */
#include "testing/auth_server/directory.h"

#include <algorithm>

#include "base/crypto/random.h"
#include "base/text/encoding.h"
#include "base/text/lists.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"

namespace ovra::standin {
namespace {

std::string Normalised(std::string_view identifier) {
  return text::ToLowerAscii(text::ReplaceAll(identifier, " ", ""));
}

std::string Segment(std::string_view bytes) {
  return text::Base64Encode(bytes, text::Base64::kUrlRaw);
}

bool IsInTeam(const pb::PBContractorTeamMember& member, int64_t team_id) {
  // A member can name one team, a list of teams or both; either is enough.
  return member.teamid() == team_id || std::ranges::count(member.teamids(), team_id) > 0;
}

pb::PBContractorTeam WholeTeam(const Organisation& org, const pb::PBMachineTeam& machine_team) {
  pb::PBContractorTeam team;
  team.set_id(machine_team.id());
  team.set_name(machine_team.name());
  team.set_orgnum(machine_team.orgnum());
  for (const auto& member : org.members.members()) {
    if (IsInTeam(member, team.id())) *team.add_members() = member;
  }
  for (const auto& box : org.boxes.boxes()) {
    // The link may be recorded on the box or on the team. One condition covers both, so a box
    // linked from both sides is still added once.
    if (box.teamid() == team.id() ||
        std::ranges::count(machine_team.greenboxids(), box.boxid()) > 0) {
      *team.add_boxes() = box;
    }
  }
  return team;
}

// The two user records begin alike.
template <class User>
User Personalia(const Account& account) {
  User user;
  user.set_id(account.id);
  user.set_mobilenumber(account.mobile);
  user.set_email(account.email);
  user.set_firstname(account.first_name);
  user.set_lastname(account.last_name);
  user.set_isuserallowedtocreateneworganizations(account.may_create_organisations);
  return user;
}

}  // namespace

// Derived from the id alone, so it stays the same for an account: id 7 ends in "-000000000007".
std::string Account::Uuid() const { return Sprintf("00000000-0000-4000-8000-%012d", id); }

bool Account::Administers(std::string_view org_num) const {
  return super_user || text::ContainsString(admin_for, org_num);
}

bool Account::IsKnownAs(std::string_view identifier) const {
  const std::string wanted = Normalised(identifier);
  // Without the test for empty, a blank identifier would match every account that lacks a number
  // or an address.
  return !wanted.empty() && (wanted == Normalised(mobile) || wanted == Normalised(email));
}

Account& Directory::Add(Account account) {
  // Overwrites any id the caller set. The first id is 1, which leaves 0 to mean none.
  account.id = ++last_id;
  return accounts.emplace_back(std::move(account));
}

Organisation& Directory::Put(const pb::PBOrganization& record) {
  // Creates the organisation if the number is new; otherwise its teams, members and boxes are left
  // alone.
  Organisation& org = organisations[record.orgnum()];
  org.record = record;
  return org;
}

Account* Directory::FindAccount(std::string_view identifier) {
  const auto found = std::ranges::find_if(
      accounts, [&](const Account& account) { return account.IsKnownAs(identifier); });
  return found == accounts.end() ? nullptr : &*found;
}

Organisation* Directory::FindOrganisation(std::string_view org_num) {
  const auto found = organisations.find(org_num);
  return found == organisations.end() ? nullptr : &found->second;
}

std::string Directory::IssueToken(std::string_view identifier, std::string_view app) {
  // The account must exist, as the result is dereferenced untested.
  const Account& account = *FindAccount(identifier);
  const bool by_email = identifier.contains('@');
  const ValueMap claims = {
      {"app", app}, {"sub", account.Uuid()}, {by_email ? "email" : "mobileNumber", identifier}};
  // The last segment is random bytes and not a computed signature. It makes two tokens for the
  // same user differ, and what counts as valid is decided by the entry in logins.
  std::string token =
      text::Join({Segment(R"({"alg":"HS256","typ":"JWT"})"), Segment(ToJson(claims).value()),
                  Segment(crypto::RandomBytes(32))},
                 ".");
  logins[token] = {account.id, by_email ? pb::LOGIN_IDENTIFIER_TYPE_EMAIL
                                        : pb::LOGIN_IDENTIFIER_TYPE_MOBILE_NUMBER};
  return token;
}

pb::PBOrganizations Directory::OrganisationsOf(const Account& account) const {
  pb::PBOrganizations list;
  for (const std::string& org_num : account.org_nums) {
    pb::PBOrganization& record = *list.add_organizations();
    // An organisation that is not in the directory is still listed, with its number only.
    record.set_orgnum(org_num);
    if (const auto org = organisations.find(org_num); org != organisations.end()) {
      record = org->second.record;
    }
  }
  return list;
}

pb::PBUser Directory::Me(const Account& account) const {
  auto me = Personalia<pb::PBUser>(account);
  me.set_uuid(account.Uuid());
  // Calling mutable_orgs() would mark the field as present, so it is left untouched for a user
  // without organisations.
  if (!account.org_nums.empty()) *me.mutable_orgs() = OrganisationsOf(account);
  for (const std::string& org_num : account.admin_for) me.add_isadminfororgnums(org_num);
  return me;
}

pb::PBOvraloggUser Directory::FieldUser(const Account& account) const {
  auto user = Personalia<pb::PBOvraloggUser>(account);
  for (const pb::PBSdLogin& login : account.trade_logins) *user.add_logins() = login;

  // Members are tied to accounts by number or address, not by id. One with neither matches nobody,
  // since IsKnownAs refuses blanks.
  const auto is_the_user = [&](const pb::PBContractorTeamMember& member) {
    return account.IsKnownAs(member.mobilenumber()) || account.IsKnownAs(member.email());
  };
  for (const auto& [org_num, org] : organisations) {
    for (const pb::PBMachineTeam& machine_team : org.teams.teams()) {
      const pb::PBContractorTeam team = WholeTeam(org, machine_team);
      if (std::ranges::none_of(team.members(), is_the_user)) continue;
      *user.add_teams() = team;
      user.mutable_boxes()->MergeFrom(team.boxes());
    }
  }
  // The first team is repeated in the single field. First means lowest organisation number in text
  // order, then the order in which the teams are stored.
  if (!user.teams().empty()) *user.mutable_team() = user.teams(0);
  return user;
}

}  // namespace ovra::standin
