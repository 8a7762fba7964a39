/*
 * Answers questions from the numbers of one order: which work an order id stands for, which team
 * does it, whether a combined order is recent, and when a refresh may be tried again. The team
 * lookup rests on the work lookup, and RefreshDue() on RefreshBackoffDuration(). The refresh date
 * and count belong together: MarkRefreshAttempt() moves both and ResetRefreshAttempts() clears
 * both. The JSON functions lay the summary's keys flat beside the bundle's own.
 */
#include "model/records/order_num_bundle.h"

#include <algorithm>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "base/value/number.h"

namespace ovra::model {
namespace {

constexpr Duration kFirstBackoff = 15min;
constexpr Duration kLongestBackoff = 8760h;
constexpr Duration kCombinedOrderStaleness = 24h;

bool IsSet(const std::optional<std::string>& text) { return text && !text::IsBlank(*text); }

// Absent and empty count as the same text, but a blank one such as " " differs from both.
bool SameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a.value_or("") == b.value_or("");
}

Time OrNow(Time time) { return oqtime::IsZero(time) ? SystemClock().Now() : time; }

// The key names come from a blank Summary's own members, so a key added to that record is noticed
// here without a change. Case is ignored.
bool HasSummaryKey(const JsonNode& object) {
  const ordermetadata::Summary blank;
  const auto members = ConstRef(blank).Members();
  for (const JsonMember& given : object.Members()) {
    for (const auto& member : members) {
      if (text::EqualFold(given.key, member.field->key)) return true;
    }
  }
  return false;
}

}  // namespace

ValueMap OrderNumBundle::KeyValueMap() const {
  ValueMap map;
  const auto add_text = [&](const char* name, const std::optional<std::string>& text) {
    if (IsSet(text)) map[name] = *text;
  };
  add_text("_orderId", ContractorOrderID);
  add_text("_forwarderOrderId", ForwarderOrderID);
  add_text("_serviceOrderId", ServiceOrderID);
  add_text("_headId", PurchaseOrderHeadId);
  add_text("orderNum", PurchaseOrderNum);
  add_text("_orderNum", PurchaseOrderNum);
  add_text("_workTeamOrgNumHOGST", WorkTeamOrgNumHOGST);
  add_text("_workTeamOrgNumLASS", WorkTeamOrgNumLASS);
  if (ModifiedDate != 0) map["_modified_Date"] = ModifiedDate;
  if (RefreshAttemptDate != 0) map["_refreshAttempt_Date"] = RefreshAttemptDate;
  if (RefreshAttemptCount != 0) map["_refreshAttemptCount"] = RefreshAttemptCount;
  return map;
}

std::string OrderNumBundle::String() const { return ToJson(KeyValueMap()).value_or(""); }

std::string_view OrderNumBundle::JobTypeForContractorOrderId(std::string_view order_id) const {
  if (order_id.empty()) return kUnknownWork;
  const bool harvests = ContractorOrderID == order_id;
  // Without a forwarder order, or with the same id for both, one order covers both works:
  // contractor "4711" and forwarder "  " give kCombinedWork for "4711".
  if (!IsSet(ForwarderOrderID) || ContractorOrderID == ForwarderOrderID) {
    return harvests ? kCombinedWork : kUnknownWork;
  }
  if (harvests) return kHarvestingWork;
  return ForwarderOrderID == order_id ? kForwardingWork : kUnknownWork;
}

std::optional<std::string> OrderNumBundle::WorkTeamOrgNumForContractorOrderId(
    std::string_view order_id) const {
  const std::string_view work = JobTypeForContractorOrderId(order_id);
  // For combined work the harvesting team goes first; the forwarding team is the answer only when
  // that one is blank.
  if ((work == kHarvestingWork || work == kCombinedWork) && IsSet(WorkTeamOrgNumHOGST)) {
    return WorkTeamOrgNumHOGST;
  }
  if ((work == kForwardingWork || work == kCombinedWork) && IsSet(WorkTeamOrgNumLASS)) {
    return WorkTeamOrgNumLASS;
  }
  return std::nullopt;
}

bool OrderNumBundle::BundleChangedForContractors(const OrderNumBundle& other) const {
  return !SameText(ContractorOrderID, other.ContractorOrderID) ||
         !SameText(ForwarderOrderID, other.ForwarderOrderID) ||
         !SameText(ServiceOrderID, other.ServiceOrderID);
}

bool OrderNumBundle::MaybeStaleCombinedOrder(const Clock& clock) const {
  if (!IsSet(ContractorOrderID) || ContractorOrderID != ForwarderOrderID) return false;
  return ModifiedDate == 0 ||
         clock.Since(oqtime::TimeFromEpochD(ModifiedDate)) < kCombinedOrderStaleness;
}

Duration OrderNumBundle::RefreshBackoffDuration() const {
  if (RefreshAttemptCount <= 0) return Duration::zero();
  Duration backoff = kFirstBackoff;
  // Count 2 gives 30 minutes and 16 gives 8192 hours; 17 doubles that to 16384, which is cut to
  // 8760. Stopping at the cap keeps a huge count from looping on and overflowing.
  for (int64_t n = 1; n < RefreshAttemptCount && backoff < kLongestBackoff; ++n) backoff *= 2;
  return std::min(backoff, kLongestBackoff);
}

bool OrderNumBundle::RefreshDue(Time now) const {
  const Time attempt = oqtime::TimeFromEpochD(RefreshAttemptDate);
  if (RefreshAttemptCount <= 0 || oqtime::IsZero(attempt)) return true;
  return OrNow(now) >= oqtime::Add(attempt, RefreshBackoffDuration());
}

void OrderNumBundle::MarkRefreshAttempt(Time now) {
  RefreshAttemptDate = oqtime::ToEpochD(OrNow(now));
  // Saturating, since a count that wrapped to a negative number would make RefreshDue() answer
  // true at once.
  RefreshAttemptCount = SaturatingAdd(RefreshAttemptCount, 1);
}

void OrderNumBundle::ResetRefreshAttempts() {
  RefreshAttemptDate = 0;
  RefreshAttemptCount = 0;
}

void MarshalJSON(JsonWriter& writer, const OrderNumBundle& bundle) {
  writer.BeginObject();
  if (bundle.Summary) writer.Fields(*bundle.Summary);
  writer.Fields(bundle);
  writer.EndObject();
}

Status UnmarshalJSON(const JsonNode& node, OrderNumBundle& bundle) {
  RETURN_IF_ERROR(ReadFields(node, bundle));
  // Without this test, reading a bundle that had no Summary would give it an empty one, and it
  // would differ from the bundle that was written.
  if (!HasSummaryKey(node)) return {};
  return ReadFields(node, bundle.Summary ? *bundle.Summary : bundle.Summary.emplace());
}

}  // namespace ovra::model
