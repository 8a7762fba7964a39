/*
 * Picks orders, ids and teams out of a list by service item. Harvests and Forwards each rule out
 * only the opposite kind, and First takes the earliest row that passes a test. The helpers differ
 * in what they do when the wanted value is missing: the id of an order is not searched for
 * further, while teams and search rows are.
 */
#include "rireroro/model/contractor_orders.h"

#include <algorithm>
#include <cstdint>

namespace ovra::rireroro {
namespace {

// Harvesting is any work but forwarding, and forwarding any but harvesting.
bool Harvests(int64_t service_item) { return service_item != kServiceItemForwarding; }
bool Forwards(int64_t service_item) { return service_item != kServiceItemHarvesting; }

// Returns a copy, so the result does not depend on the list staying alive.
template <class Row, class Pred>
std::optional<Row> First(const std::vector<Row>& rows, Pred pred) {
  auto it = std::find_if(rows.begin(), rows.end(), pred);
  if (it == rows.end()) return std::nullopt;
  return *it;
}

// The kind alone picks the order. If that order has no id the answer is none, even when a later
// order of the same kind has one.
template <class Works>
std::optional<std::string> IdOfFirst(const SDContractorOrders& orders, Works works) {
  auto order = First(orders, [&](const SDContractorOrder& o) { return works(o.ServiceItemNum); });
  if (!order) return std::nullopt;
  return order->OrderID;
}

// The organisation number is part of the test, so an order that names no team is passed over and a
// later one may answer.
template <class Works>
std::optional<std::string> TeamOfFirst(const SDContractorOrders& orders, Works works) {
  auto order = First(orders, [&](const SDContractorOrder& o) {
    return works(o.ServiceItemNum) && !o.Order.SellerParty.OrgNum.empty();
  });
  if (!order) return std::nullopt;
  return order->Order.SellerParty.OrgNum;
}

}  // namespace

std::optional<SDContractorOrder> GetByOrderId(const SDContractorOrders& orders,
                                              std::optional<std::string_view> order_id) {
  if (!order_id) return std::nullopt;
  return First(orders, [&](const SDContractorOrder& o) { return o.OrderID == *order_id; });
}

std::optional<std::string> OrderID(const SDContractorOrders& orders) {
  return IdOfFirst(orders, Harvests);
}

std::optional<std::string> ForwarderOrderID(const SDContractorOrders& orders) {
  return IdOfFirst(orders, Forwards);
}

// Takes the first order whatever its kind.
std::optional<std::string> ServiceOrderID(const SDContractorOrders& orders) {
  if (orders.empty()) return std::nullopt;
  return orders.front().ServiceOrderID;
}

std::optional<std::string> WorkTeamOrgNumHOGST(const SDContractorOrders& orders) {
  return TeamOfFirst(orders, Harvests);
}

std::optional<std::string> WorkTeamOrgNumLASS(const SDContractorOrders& orders) {
  return TeamOfFirst(orders, Forwards);
}

// A row without an id names no order that the trade system could be asked about.
std::optional<SDContractorOrderSearchResultRow> HogstOrderID(
    const SDContractorOrderSearchResults& rows) {
  return First(
      rows, [](const auto& row) { return Harvests(row.ServiceItemNum) && !row.OrderID.empty(); });
}

// Shares its name with the overload for orders, but returns the whole row, not just the id.
std::optional<SDContractorOrderSearchResultRow> ForwarderOrderID(
    const SDContractorOrderSearchResults& rows) {
  return First(
      rows, [](const auto& row) { return Forwards(row.ServiceItemNum) && !row.OrderID.empty(); });
}

}  // namespace ovra::rireroro
