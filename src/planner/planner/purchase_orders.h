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

// How a store of an order treats the change log of its row.
enum class ChangeLogMode {
  // A local edit: the changes against the stored order join the row's log.
  kLocalEdit = 1,
  // A copy from the trade system, or a save to it that succeeded: the log is emptied.
  kServerCopy = 2,
  // The trade system's newer values stored without a save of the local edits: the row's log
  // stays as it is and nothing is recorded.
  kKeepLog = 3,
};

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

  // Puts in front of the log, in their order, the older changes whose path no change of the log
  // has. Without older changes nothing changes.
  void addingOld(const std::optional<diff::Changelog>& older);
  // Sets the log of a row that replaces one whose log was `previous`: for a local edit the new
  // changes, with the older ones of other paths in front (addingOld); for a server copy an empty
  // log; else `previous`.
  void applyingChangeLog(std::optional<diff::Changelog> changes, ChangeLogMode mode,
                         const std::optional<diff::Changelog>& previous);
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

// A change log as log lines show it: "[update Message, create Products.0]", each change's type and
// path without its values, which may name the seller, a contact or a bank account. None is "[]".
std::string ChangesForLog(const std::optional<diff::Changelog>& log);

// Whether an order has exactly this head id.
bool HasOrderWithHeadID(const PurchaseOrderSlims& orders, std::string_view head_id);

}  // namespace ovra::planner
