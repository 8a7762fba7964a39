// The numbers under which the trade system knows one timber order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/oqtime/clock.h"
#include "base/value/record.h"
#include "model/ordermetadata/summary.h"

namespace ovra::model {

// The answers of JobTypeForContractorOrderId().
inline constexpr std::string_view kHarvestingWork = "harvesting";
inline constexpr std::string_view kForwardingWork = "forwarding";
inline constexpr std::string_view kCombinedWork = "forwarding and harvesting";
inline constexpr std::string_view kUnknownWork = "unknown";

// A plain value. A text counts as set when it is present and not blank. Where a bundle is absent,
// an empty one gives the answers that are due.
struct OrderNumBundle {
  std::optional<ordermetadata::Summary> Summary;
  std::optional<std::string> ContractorOrderID;  // Of the harvesting work.
  std::optional<std::string> ForwarderOrderID;
  std::optional<std::string> ServiceOrderID;
  std::string PurchaseOrderHeadId;
  std::optional<std::string> PurchaseOrderNum;
  std::optional<std::string> WorkTeamOrgNumHOGST;  // The team that harvests.
  std::optional<std::string> WorkTeamOrgNumLASS;   // The team that forwards.
  double ModifiedDate = 0;                         // Seconds since 1970, as is the next.
  double RefreshAttemptDate = 0;
  int64_t RefreshAttemptCount = 0;  // Refreshes that have failed in a row.

  // The members that are set, as feature attributes. The summary is no part of it.
  ValueMap KeyValueMap() const;
  // The same as JSON.
  std::string String() const;

  std::string_view JobTypeForContractorOrderId(std::string_view order_id) const;
  std::optional<std::string> WorkTeamOrgNumForContractorOrderId(std::string_view order_id) const;

  // Whether the contractor, forwarder or service order differs.
  bool BundleChangedForContractors(const OrderNumBundle& other) const;

  // Whether one order covers both works and changed in the last 24 hours, or at an unknown time.
  bool MaybeStaleCombinedOrder(const Clock& clock = SystemClock()) const;

  // The wait after a failed refresh: 15 minutes, doubled for each further one, at most a year. For
  // `now`, the zero time stands for the system clock's.
  Duration RefreshBackoffDuration() const;
  bool RefreshDue(Time now = {}) const;
  void MarkRefreshAttempt(Time now = {});
  void ResetRefreshAttempts();

  bool operator==(const OrderNumBundle&) const = default;
};
RECORD(OrderNumBundle) = {
    FIELD(Summary, "Summary", kNoJson),
    FIELD(ContractorOrderID, "_orderId"),
    FIELD(ForwarderOrderID, "_forwarderOrderId"),
    FIELD(ServiceOrderID, "_serviceOrderId"),
    FIELD(PurchaseOrderHeadId, "_headId"),
    FIELD(PurchaseOrderNum, "orderNum"),
    FIELD(WorkTeamOrgNumHOGST, "_workTeamOrgNumHOGST"),
    FIELD(WorkTeamOrgNumLASS, "_workTeamOrgNumLASS"),
    FIELD(ModifiedDate, "_modified_Date", kOmitEmpty),
    FIELD(RefreshAttemptDate, "_refreshAttempt_Date", kOmitEmpty),
    FIELD(RefreshAttemptCount, "_refreshAttemptCount", kOmitEmpty),
};

// In JSON the summary's keys stand among the bundle's own, and it is present when one of them is.
void MarshalJSON(JsonWriter& writer, const OrderNumBundle& bundle);
Status UnmarshalJSON(const JsonNode& node, OrderNumBundle& bundle);

}  // namespace ovra::model
