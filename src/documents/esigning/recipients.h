// What a contract is sent for signing with: its documents, and its recipients as the e-signing
// service takes them, made from a caller's contact data. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"

namespace ovra::esigning {

// Given and family names are cut to this many bytes each.
inline constexpr size_t kRecipientNameLimit = 50;

// One document to be signed.
struct SignDoc {
  std::string FileName;
  std::string PDF;
  std::vector<std::string> Tags;
};

struct VerifiedRole {
  std::string Action = "sign";
  std::string Name = "signer";
  std::string Label;  // A party code: "VK", "SE", "MU1" and so on.
};
RECORD(VerifiedRole) = {
    FIELD(Action, "action"),
    FIELD(Name, "name"),
    FIELD(Label, "label", kOmitEmpty),
};

// One recipient as it is sent to the service.
struct VerifiedRecipientsRequest {
  std::string Company;
  std::string Email;
  std::string FamilyName;
  std::string GivenName;
  std::string Language = "nb_NO";
  std::string OrganizationNumber;
  std::string Telephone;
  std::string NotificationMethod;
  std::string SigningMethod = "email";
  int64_t Order = 100;
  VerifiedRole Role;

  // A copy whose role carries the trimmed label.
  VerifiedRecipientsRequest WithSignerLabel(std::string_view label) const;
  // "GIVEN FAMILY, e-post: EMAIL".
  std::string String() const;
};
RECORD(VerifiedRecipientsRequest) = {
    FIELD(Company, "company"),
    FIELD(Email, "email"),
    FIELD(FamilyName, "familyName"),
    FIELD(GivenName, "givenName"),
    FIELD(Language, "language"),
    FIELD(OrganizationNumber, "organizationNumber"),
    FIELD(Telephone, "telephone"),
    FIELD(NotificationMethod, "notificationMethod"),
    FIELD(SigningMethod, "signingMethod"),
    FIELD(Order, "order"),
    FIELD(Role, "role"),
};

// A recipient with the trimmed e-mail and telephone, and the name split in two.
VerifiedRecipientsRequest NewVerifiedRecipientsRequest(std::string_view email,
                                                       std::string_view full_name,
                                                       std::string_view telephone,
                                                       std::string_view notification_method);

// The buyer and the seller of one contract, with the tags its document gets.
struct VerifiedRecipientsRequests {
  VerifiedRecipientsRequest Buyer;
  VerifiedRecipientsRequest Seller;
  std::string BuyerName;
  std::string BuyerOrgName;
  std::string MuniName;

  std::vector<VerifiedRecipientsRequest> List() const { return {Buyer, Seller}; }
  // The buyer's name, the municipality, the buyer's organisation, then those added.
  std::vector<std::string> Tags() const;
  template <class... Tag>
  void AddTags(const Tag&... tags) {
    (extra_tags_.emplace_back(tags), ...);
  }

 private:
  std::vector<std::string> extra_tags_;
};

struct VerifiedTagsBody {
  std::optional<std::vector<std::string>> Tags;  // Absent is written as null.

  // Appends the tags not among these yet, compared exactly.
  void Add(const std::vector<std::string>& tags);
};
RECORD(VerifiedTagsBody) = {FIELD(Tags, "tags")};

// Given and family name of a full name, each at most 50 bytes: the family name takes as many
// trailing words as fit. A cut never ends inside a character.
std::pair<std::string, std::string> splitVerifiedRecipientName(std::string_view name);
std::string truncateVerifiedRecipientName(std::string_view name);

// Every label a party code, or none set.
Status validateRecipientLabels(const std::vector<VerifiedRecipientsRequest>& recipients);

}  // namespace ovra::esigning
