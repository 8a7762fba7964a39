// Who of a contract's parties has signed its envelope.
//
// A contract has a buyer ("VK"), a seller ("SE") and perhaps co-signers ("MU", or "MU1", "MU2" and
// so on). Each is a recipient of the envelope, marked by a party label or a role name; when no
// recipient has either, a signature counts by the domain of its address (the settings
// documents.esigningBuyerMailDomains and documents.esigningNeutralMailDomain). The envelope's own
// decisions are methods of VerifiedEnvelopeResponse (envelope.h). All of these are pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/oqtime/time.h"
#include "base/value/record.h"
#include "documents/esigning/envelope.h"

namespace ovra::esigning {

inline constexpr char kBuyerCode[] = "VK";
inline constexpr char kSellerCode[] = "SE";
inline constexpr char kCoSignerCode[] = "MU";
inline constexpr char kUnknownCode[] = "unknown";

// The signing state of one customer, known by the hash of an address.
struct CustomerSignatureResult {
  bool Matched = false;
  std::string Status = "unknown";  // "unknown", "pending", "signed" or "rejected"
  std::optional<Time> SigningAt;
};
RECORD(CustomerSignatureResult) = {
    FIELD(Matched, "matched"),
    FIELD(Status, "status"),
    FIELD(SigningAt, "signing_at", kOmitEmpty),
};

// "buyer" gives "VK", "seller" "SE", "cosigner" "MU", "cosigner7" "MU7"; else empty.
std::string verifiedRoleCode(std::string_view role);
// The role name of a party code or a role name used as a label; else empty.
std::string verifiedLabelRole(std::string_view label);
// Trimmed and in lower case; "signer", the service's default, gives empty.
std::string verifiedSemanticRole(std::string_view role);
// The party code of one signature by its role, else by its address's domain when `by_domain`.
std::string verifiedSignerCode(std::string_view role, std::string_view email, bool by_domain);

// Whether the codes of WhoSigned() cover the buyer, the seller and `co_signers` co-signers.
bool HasRequiredContractSignatures(const std::vector<std::string>& signers, int64_t co_signers);
// "MU" and a number without a leading zero.
bool validCoSignerCode(std::string_view code);

// The lower-case hexadecimal SHA-256 of the trimmed, lower-case address; empty for none.
std::string verifiedEmailHash(std::string_view email);
void applyCustomerSignatureDecision(CustomerSignatureResult& result, std::string_view status,
                                    Time date);

}  // namespace ovra::esigning
