// What a contracting team reports to the trade system, produced and shipped to the road per order
// line of its contractor order, with the reads that go with it: pickup locations, totals, the
// buyers per assortment, the full order and the contractor-order search. Also the small store of
// contractor-order search rows that the proxy keeps for the organisation, and the request that
// closes a mock endpoint.
//
// Free functions over a Client; any thread may call them. A read's time is that of the proxy's
// copy, in seconds since 1970. "Parameters" go to Client::Unmarshal unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/task/context.h"
#include "rireroro/client/client.h"
#include "rireroro/records/assortment_buyers.h"
#include "rireroro/records/order_search.h"
#include "rireroro/records/production.h"
#include "rireroro/records/trade_order.h"
#include "rireroro/tradeclient/answers.h"

namespace ovra::rireroro {

using tradeclient::Fetched;

Result<Fetched<SDPickupLocations>> GetPickupLocations(const Client& client,
                                                      std::string_view contractor_order_id,
                                                      const OptParms& parms = {});
Result<Fetched<SDTotalProducedMessages>> GetProducedMessages(const Client& client,
                                                             std::string_view contractor_order_id,
                                                             const OptParms& parms = {});
// A failure is logged with the message, so that a lost production can be found again.
Result<SDProducedResponse> PostProducedMessage(const Client& client, const Context& ctx,
                                               const SDPostProducedMessage& message);

// The totals and the reports at one pickup location.
Result<Fetched<SDTotalShippedToRoadMessages>> GetTotalShippedToRoadMessages(
    const Client& client, std::string_view contractor_order_id, std::string_view geoposition_id,
    const OptParms& parms = {});
Result<Fetched<SDReportedShippedToRoadMessages>> GetReportedShippedToRoadMessages(
    const Client& client, std::string_view contractor_order_id, std::string_view geoposition_id,
    const OptParms& parms = {});
Result<SDReportedShippedToRoadMessage> PostShippedToRoadMessage(
    const Client& client, const Context& ctx, const SDPostShippedToRoadMessage& message);

// One entry per order line, in the order the pickup locations and their totals come, with the
// distinct names of its next buyers. One location that cannot be read fails the whole.
Result<SDAssortmentBuyersList> GetBuyersPerAssortment(const Client& client,
                                                      std::string_view contractor_order_id,
                                                      const OptParms& parms = {});
// The buyers of the first entry with both numbers; none without a price list or a match.
std::optional<std::vector<std::string>> BuyersFor(const SDAssortmentBuyersList& buyers,
                                                  int64_t assortment_num,
                                                  std::optional<int64_t> price_list_num);

Result<Fetched<SDContractResult>> GetOrder(const Client& client, std::string_view order_id,
                                           const OptParms& parms = {});

// Sent in `mode`, "WebNoCache" without one. The result's Updated is the copy's time.
Result<SDContractorOrderSearchResult> GetContractorOrderSearchNoCache(
    const Client& client, const SDContractorOrderSearchInput& search,
    std::optional<std::string_view> mode = std::nullopt);

// The proxy's own copy of a search row, kept under a path that is never sent to the trade system,
// with `updated` as its time. A row that is not there is an error ending in " not in local cache".
Status persistCachedContractorOrder(const Client& client,
                                    const SDContractorOrderSearchResultRow* row, double updated);
Result<Fetched<SDContractorOrderSearchResultRow>> persistedContractorOrder(
    const Client& client, std::string_view contractor_order_id);

// Asks an endpoint that is a mock of the trade system to shut down; a failure is only logged.
void CloseMock(const Client& client);

}  // namespace ovra::rireroro
