// The trade system's order searches and service orders: the paged search of contractor and of
// service orders, the free-text search of the field apps, the search paired with each hit's full
// order, the sellers' departments, and the way from a purchase head to its service order and its
// contractor orders. Free functions over a Client; any thread may call them. The searches that
// take a context test it before each request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/task/context.h"
#include "rireroro/client/client.h"
#include "rireroro/records/service_orders.h"
#include "rireroro/tradeclient/answers.h"

namespace ovra::rireroro {

using tradeclient::WithBody;

// One page of each; nothing follows the next page.
Result<SDSoCoOrderSearchResponse> SearchContractorOrderContext(const Context& ctx,
                                                               const Client& client,
                                                               const SDSoCoOrderSearch& search);
Result<SDSoCoOrderSearchResponse> SearchContractorOrder(const Client& client,
                                                        const SDSoCoOrderSearch& search);
Result<SDSoCoOrderSearchResponse> SearchServiceOrder(const Client& client,
                                                     const SDSoCoOrderSearch& search);

// The order's rows: a number above 0 is looked for as a purchase-order number and then as a
// contractor-order number, any other text as a supplier within the department, and the empty
// text lists the department. Rows found twice are listed once; the highest order number first.
Result<SDContractorOrderSearchResults> SearchContractorOrderFreetextContext(
    const Context& ctx, const Client& client, std::string_view text, std::string_view department,
    const ContractorOrderSearchOptions& options);
Result<SDContractorOrderSearchResults> SearchContractorOrderFreetext(
    const Client& client, std::string_view text, std::string_view department,
    const ContractorOrderSearchOptions& options);

// The free-text search's rows that pass the filter, each with its full order. An order that the
// user may not read is left out.
Result<std::vector<ContractorOrderWithOwnershipMark>> SearchContractorOrderWithOwnershipMarkContext(
    const Context& ctx, const Client& client, std::string_view text, std::string_view department,
    std::optional<ContractorOrderSearchFilter> filter = std::nullopt);
Result<std::vector<ContractorOrderWithOwnershipMark>> SearchContractorOrderWithOwnershipMark(
    const Client& client, std::string_view text, std::string_view department,
    std::optional<ContractorOrderSearchFilter> filter = std::nullopt);

// Each seller department of the active contractor orders once, in no particular order.
Result<std::vector<std::string>> GetDepartments(const Client& client);

Result<WithBody<SDServiceOrder>> GetServiceOrder(const Client& client,
                                                 std::string_view service_order_id,
                                                 const OptParms& parms = {});
// The search rows of the service order's contractor orders.
Result<WithBody<SDContractorOrderSearchResults>> GetContractorOrders(
    const Client& client, std::string_view service_order_id, const OptParms& parms = {});

// The service order of a purchase head, found by its order number; none when there is none.
Result<std::optional<std::string>> GetServiceOrderIdForHeadID(const Client& client,
                                                              std::string_view head_id,
                                                              const OptParms& parms = {});
Result<WithBody<SDServiceOrder>> GetServiceOrderForHeadID(const Client& client,
                                                          std::string_view head_id,
                                                          const OptParms& parms = {});
// The full contractor orders of a purchase head, and their bodies as one JSON list ("[]" for a
// head without a service order).
Result<tradeclient::ContractorOrdersWithBody> GetContractorOrdersForHeadID(
    const Client& client, std::string_view head_id, const OptParms& parms = {});

Result<SDServiceOrder> ActivateServiceOrder(const Client& client, const SDServiceOrder& order);
Result<SDServiceOrder> CreateServiceOrder(const Client& client, std::string_view trade_order_id);

}  // namespace ovra::rireroro
