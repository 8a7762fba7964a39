// The slim form of a local purchase order, as the list of local orders stores it in JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/diff/diff.h"
#include "base/value/record.h"

namespace ovra::planner {

struct PurchaseOrderSlim {
  std::optional<int64_t> HeadStatusNum;
  std::string HeadID;
  std::optional<int64_t> OrderNum;
  std::string SellerName;
  std::optional<std::string> Message;
  std::optional<diff::Changelog> Changelog;
  std::string SaveState;
  std::optional<std::string> MuniName;
  std::optional<int64_t> MuniNum;
  std::optional<std::string> ContractDate;
  std::optional<std::string> NickName;
  std::optional<bool> ContractSignedInVerified;
  std::optional<bool> ContractIsSignedManually;
  std::optional<std::string> VerifiedContractEnvelopeKey;
  std::optional<std::string> ExportedForManualSigningAt;
  std::optional<int64_t> ExpectedCoSignerCount;

  // Puts in front of the log, in reverse order, each older change whose path no change of the
  // log has. Without older changes nothing changes.
  void addingOld(const std::optional<diff::Changelog>& older);
};
RECORD(PurchaseOrderSlim) = {
    FIELD(HeadStatusNum, "headStatusNum", kOmitEmpty),
    FIELD(HeadID, "headId"),
    FIELD(OrderNum, "orderNum", kOmitEmpty),
    FIELD(SellerName, "sellerName"),
    FIELD(Message, "message", kOmitEmpty),
    FIELD(Changelog, "changelog"),
    FIELD(SaveState, "saveState"),
    FIELD(MuniName, "muniName"),
    FIELD(MuniNum, "muniNum"),
    FIELD(ContractDate, "contractDate"),
    FIELD(NickName, "nickName"),
    FIELD(ContractSignedInVerified, "contractSignedInVerified"),
    FIELD(ContractIsSignedManually, "contractIsSignedManually"),
    FIELD(VerifiedContractEnvelopeKey, "verifiedContractEnvelopeKey"),
    FIELD(ExportedForManualSigningAt, "exportedForManualSigningAt"),
    FIELD(ExpectedCoSignerCount, "expectedCoSignerCount"),
};

using PurchaseOrderSlims = std::vector<PurchaseOrderSlim>;

// Whether an order has exactly this head id.
bool HasOrderWithHeadID(const PurchaseOrderSlims& orders, std::string_view head_id);

}  // namespace ovra::planner
