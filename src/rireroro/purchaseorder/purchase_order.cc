/*
 * Small rules over a purchase order, its lines and its resale elements. The setters copy one value
 * into the nested records that repeat it; the rest only read. Absent order numbers, statuses, line
 * numbers and flags are read as 0 or false. HasNumericSellerOrgNum and Gbnr pick fields from the
 * head and leave the work to internal.
 */
#include "rireroro/purchaseorder/purchase_order.h"

#include <algorithm>
#include <limits>
#include <set>

#include "base/format/format.h"
#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/number.h"

namespace ovra::purchaseorder {

// The head id goes to the nested Order.OrderID of a contractor order, while the outer OrderID,
// which GetContractorOrderId answers, stays as it was. Parts added later need another call to get
// the id.
void SDPurchaseOrder::SetHeadId(std::string_view id) {
  Head.PurchaseHeadID = id;
  for (auto& order : ContractorOrders) order.Order.OrderID = id;
  for (auto& line : Head.Products) line.HeadID = std::string(id);
  for (auto& point : Head.SupplyPoints) point.HeadID = id;
}

void SDPurchaseOrder::SetBuyerOrgNum(std::string_view org_num) {
  Head.BuyerOrgNum = std::string(org_num);
  for (auto& order : ContractorOrders) order.Order.BuyerParty.OrgNum = org_num;
}

bool SDPurchaseOrder::HasOrderNum() const { return Head.OrderNum.value_or(0) > 0; }

bool SDPurchaseOrder::IsActivated() const { return Head.HeadStatusNum.value_or(0) >= 2; }

std::optional<std::string> SDPurchaseOrder::GetContractorOrderId() const {
  for (const auto& order : ContractorOrders) {
    if (order.ServiceItemNum != rireroro::kServiceItemForwarding) return order.OrderID;
  }
  return std::nullopt;
}

bool SDPurchaseOrder::HasHeadIdOrOrderNum(std::string_view id) const {
  if (Head.PurchaseHeadID == id) return true;
  // The whole text must match, so 471 does not find order 4711. An order without a number matches
  // by head id alone.
  return Head.OrderNum && Sprintf("%d", *Head.OrderNum) == id;
}

bool HasDeletes(const SDExtPurchaseLines& lines) {
  return std::ranges::any_of(lines, [](const auto& line) { return IsDeleteSet(&line); });
}

std::vector<int64_t> AllPeriodStarts(const SDExtPurchaseLines& lines) {
  // The set both sorts and drops repeats: 202403, 202401 and 202403 come out as 202401, 202403.
  std::set<int64_t> periods;
  for (const auto& line : lines) {
    for (const auto& schedule : line.DeliveryScheduleList) periods.insert(schedule.PeriodStart);
  }
  return {periods.begin(), periods.end()};
}

std::optional<int64_t> NextValidLineNum(const SDExtPurchaseLines& lines) {
  int64_t highest = 0;
  // A line without a number counts as 0, so the numbers 1, 5 and none give 6.
  for (const auto& line : lines) highest = std::max(highest, line.LineNum.value_or(0));
  // Adding 1 to the largest int64_t would be signed overflow, which C++ leaves undefined.
  if (highest == std::numeric_limits<int64_t>::max()) return std::nullopt;
  return highest + 1;
}

bool IsDeleteSet(const SDExtPurchaseLine* line) {
  return line != nullptr && line->Delete.value_or(false);
}

bool HasRowVersion(const SDExtPurchaseLine* line) {
  return line != nullptr && line->RowVersion && !line->RowVersion->empty();
}

bool IsModifiedLocally(const SDExtPurchaseLine* line) {
  // An absent line answers true here, where the neighbouring questions answer false. The line's
  // own flag is consulted only once there is a row version.
  if (line == nullptr || !HasRowVersion(line)) return true;
  return line->ModifiedLocally;
}

bool IsInactiveSet(const SDExtPurchaseLine* line) {
  return line != nullptr && line->Inactive.value_or(false);
}

bool HasNumericSellerOrgNum(const SDExtPurchaseOrder& head) {
  return internal::HasNumericOrgNum(head.SellerOrgNum, "SD ");
}

std::optional<model::GBNR> Gbnr(const SDExtPurchaseOrder& head) {
  return internal::GbnrOf(head.MuniNum, head.GridNum, head.HoldingNum);
}

const rireroro::SDPurchaseOrderShipment* ShipmentForNewConnection(
    const rireroro::SDPurchaseOrderDeliveryScheduleElement& element) {
  for (const auto& shipment : element.Shipments) {
    // The pointer leads into element.Shipments, so it is valid only while the element lives and
    // that list is not resized.
    if (shipment.Title == rireroro::kUnconnectedShipmentTitle) return &shipment;
  }
  return nullptr;
}

const rireroro::SDPurchaseOrderDeliveryScheduleElement* ElementForNewConnection(
    const rireroro::SDPurchaseResaleElement& element) {
  for (const auto& schedule : element.PurchaseOrderDeliveryScheduleList) {
    if (ShipmentForNewConnection(schedule) != nullptr) return &schedule;
  }
  return nullptr;
}

bool CanCreateNewConnections(const rireroro::SDPurchaseOrderDeliveryScheduleElement& element) {
  // Goes by the missing sales order id, not by the title. An element without shipments answers
  // false.
  return std::ranges::any_of(element.Shipments,
                             [](const auto& shipment) { return !shipment.SODeliveryScheduleID; });
}

int64_t VolumeReadyForTransport(const rireroro::SDPurchaseOrderDeliveryScheduleElement& element) {
  int64_t sum = 0;
  for (const auto& shipment : element.Shipments) sum = SaturatingAdd(sum, shipment.VolReadyToShip);
  return sum;
}

std::string AllocatedVolume(const rireroro::SDPurchaseOrderDeliveryScheduleElement& element) {
  return Sprintf("%d (%d)", element.Vol, element.VolSource);
}

std::string AllocatedVolume(const rireroro::SDPurchaseResaleElement& element) {
  return Sprintf("%d (%d)", element.Vol.value_or(0), element.VolSource.value_or(0));
}

std::string Title(const rireroro::SDPurchaseResaleElement& element) {
  if (!element.AssortmentName) return Sprintf("%d", element.AssortmentNum);
  return Sprintf("%d %v", element.AssortmentNum, *element.AssortmentName);
}

namespace internal {

bool HasNumericOrgNum(const std::optional<std::string>& org_num, std::string_view log_prefix) {
  if (!org_num) return false;
  std::string digits;
  // Letters and spaces are dropped before parsing, so NO999888777MVA is checked as 999888777.
  for (char c : *org_num) {
    if (text::IsAsciiDigit(c)) digits += c;
  }
  auto number = text::ParseInt(digits);
  // Thirty nines end here, being too many for the number type. All zeros do parse, and fail the
  // test against 0 below.
  if (!number) {
    log::Warnf("%vUnable to check numeric seller org num %v: %v", log_prefix, *org_num,
               number.error());
    return false;
  }
  return *number > 0;
}

std::optional<model::GBNR> GbnrOf(const std::optional<int64_t>& muni,
                                  const std::optional<int64_t>& grid,
                                  const std::optional<int64_t>& holding) {
  if (!muni || !grid || !holding) return std::nullopt;
  std::string knr = Sprintf("%d", *muni);
  // 301 becomes 0301, while 1101 has four digits already and stays. Other lengths are left alone.
  if (knr.size() == 3) knr = "0" + knr;
  return model::GBNR{.Knr = knr, .Gnr = *grid, .Bnr = *holding};
}

}  // namespace internal
}  // namespace ovra::purchaseorder
