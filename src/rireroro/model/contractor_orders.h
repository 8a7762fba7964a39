// Which of an order's contractor orders is the harvesting one (HOGST) and which the forwarding
// one (LASS), and who their work teams are. An order whose service item is neither counts as
// both. The first order in list order wins each time. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rireroro/records/contractor_orders.h"

namespace ovra::rireroro {

// The first order whose id is `order_id`; none when no id is given.
std::optional<SDContractorOrder> GetByOrderId(const SDContractorOrders& orders,
                                              std::optional<std::string_view> order_id);

// The id of the harvesting order, and that of the forwarding order.
std::optional<std::string> OrderID(const SDContractorOrders& orders);
std::optional<std::string> ForwarderOrderID(const SDContractorOrders& orders);

// The first order's service order.
std::optional<std::string> ServiceOrderID(const SDContractorOrders& orders);

// The organisation number of the team that harvests, and of the team that forwards: the seller
// of the first such order that names one.
std::optional<std::string> WorkTeamOrgNumHOGST(const SDContractorOrders& orders);
std::optional<std::string> WorkTeamOrgNumLASS(const SDContractorOrders& orders);

// The same over search rows: the whole row of the harvesting order, and of the forwarding order;
// a row without an order id is passed over.
std::optional<SDContractorOrderSearchResultRow> HogstOrderID(
    const SDContractorOrderSearchResults& rows);
std::optional<SDContractorOrderSearchResultRow> ForwarderOrderID(
    const SDContractorOrderSearchResults& rows);

}  // namespace ovra::rireroro
