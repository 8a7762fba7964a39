// Contractor orders of the trade system: reading one with its head, creating, updating and
// deleting them, their three flags, and the row of one order from the search with the proxy's
// store of rows in front. Free functions over a Client; any thread may call them.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "rireroro/client/client.h"
#include "rireroro/records/contractor_orders.h"
#include "rireroro/records/service_orders.h"
#include "rireroro/tradeclient/answers.h"

namespace ovra::rireroro {

// The contractor order with its head, and the body it was read from. One that the user may not
// read (403) fails as kErrContractorOrderForbidden.
Result<tradeclient::ContractorOrderWithBody> GetContractorOrderWithHead(const Client& client,
                                                                        std::string_view order_id,
                                                                        const OptParms& parms = {});

// Whether the trade system answered 200 for the order; the request's failure beside it.
struct Exists {
  bool exists = false;
  Status status;
};
Exists ContractorOrderExists(const Client& client, std::string_view order_id);

// Creates an order without an id, updates one with, and deletes one marked deleted (answering
// none). The order must name its service order.
Result<std::optional<SDContractorOrder>> HandleContractorOrder(const Client& client,
                                                               const SDContractorOrder& order);
// Only an answer 204 counts as deleted.
Status DeleteContractorOrder(const Client& client, std::string_view order_id);

Status SetEverythingDeliveredToRoad(const Client& client, std::string_view order_id, bool flag);
Status SetEverythingProduced(const Client& client, std::string_view order_id, bool flag);
Status SetDataProcessorAgreement(const Client& client, std::string_view order_id, bool flag);

// The search row of one order and the time of its answer: the proxy's store of rows first when
// the mode reads a copy (or no parameters are given), else and on a miss the search. A row found
// by the search is stored. The first argument is not used.
Result<tradeclient::Fetched<SDContractorOrderSearchResultRow>> GetContractorOrderWithCache(
    const Client& client, std::string_view org_num, std::string_view order_id,
    const OptParms& parms = {});

// The service order and the purchase head of a contractor order; "CacheThenWeb" without
// parameters.
Result<SDSoAndHeadId> ServiceOrderIdAndHeadIdForOrderId(const Client& client,
                                                        std::string_view order_id,
                                                        const OptParms& parms = {});

}  // namespace ovra::rireroro
