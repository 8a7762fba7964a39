/*
 * Merges two sources of purchase orders into one list of summaries: the trade system's grid first,
 * then the sync server's hits. SearchPurchaseOrders turns the outcome of doSearchPurchaseOrders
 * into JSON bytes or a failure text. The latter runs TradeSystemOrders and, for a non-empty query
 * with the feature switched on, hands the result to querySyncServerOrders to be extended. Both
 * sources are compared with the local list by head ID. Nothing is kept between calls; the input is
 * the env, the state snapshot and the query.
 */
#include "planner/orderimport/search.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/account/user.h"
#include "planner/localorders/slim_list.h"
#include "rireroro/tradeclient/planner_client.h"
#include "sync/server/wired_client.h"

namespace ovra::orderimport {
namespace {

using planner::PurchaseOrderSlim;

constexpr std::string_view kQuerySyncOrdersSwitch = "querySyncOrders";

// A seller's name is often a forest owner's: only an order number is shown in logs and failures.
std::string Shown(std::string_view query) {
  // This is the same ParseInt test by which buildQuery picks the search field, so text that is
  // searched as a seller's name comes out as an empty string.
  return text::ParseInt(query) ? std::string(query) : "";
}

// The two overloads bring the row types of the two sources to one summary type, so that filtering
// and merging can compare them by HeadID. Members not named here keep their defaults.
PurchaseOrderSlim SummaryOf(const rireroro::PPurchaseHeadResult& row) {
  return {.HeadStatusNum = row.PurchaseHeadStatusNum,
          .HeadID = row.PurchaseHeadID,
          .OrderNum = row.OrderNum,
          .SellerName = row.SellerName,
          .Message = row.Message};
}

PurchaseOrderSlim SummaryOf(const pb::PBQuerySyncOrdersResponse& row) {
  return {.HeadStatusNum = row.headstatusnum(),
          .HeadID = row.headid(),
          .OrderNum = row.ordernum(),
          .SellerName = row.sellername(),
          .Message = row.message()};
}

// The summaries of the trade system's heads that are not local. A list of local orders that cannot
// be read fails it too: any of the heads may be local, and finding none is not what happened.
Result<PurchaseOrderSlims> TradeSystemOrders(PlannerEnv& env, const PlannerStatePtr& state,
                                             std::string_view query,
                                             const std::vector<std::string>& statuses) {
  // A state without a client gives an error, not an empty grid, so that the caller can tell a
  // search that failed from one that found nothing.
  Result<rireroro::PGetVPurchaseHeadGridByParamResult> grid =
      state->sdClient
          ? state->sdClient->GetPurchaseHeadGridByParam(buildQuery(query, statuses), std::nullopt)
          : Errorf("no trade client");
  if (!grid) {
    // Logged here as well as returned: doSearchPurchaseOrders drops this error when the sync
    // server answered.
    log::Errorf("Unable to query purchase head grid: %v", grid.error());
    return grid.error();
  }
  PurchaseOrderSlims found;
  for (const rireroro::PPurchaseHeadResult& row : grid->VPurchaseHeadGrid) {
    found.push_back(SummaryOf(row));
  }
  Result<PurchaseOrderSlims> foreign = filterLocalOrders(env, state, std::move(found));
  if (!foreign) log::Errorf("Unable to get local POs %v", foreign.error());
  return foreign;
}

}  // namespace

rireroro::PGetVPurchaseHeadGridByParamQuery buildQuery(std::string_view query,
                                                       const std::vector<std::string>& statuses) {
  rireroro::PGetVPurchaseHeadGridByParamQuery grid;
  grid.Take = kSearchTake;
  if (!query.empty()) {
    // "1042" goes to SearchOrderNum and "Skog AS" to SearchSellerName. The text itself is sent,
    // not the parsed number. An empty query sets neither field, which leaves the status and Take
    // as the limits.
    if (text::ParseInt(query)) {
      grid.SearchOrderNum = std::string(query);
    } else {
      grid.SearchSellerName = std::string(query);
    }
  }
  // front() on an empty vector is undefined, hence the check.
  if (!statuses.empty()) grid.SearchPurchaseHeadStatus = statuses.front();
  return grid;
}

Result<PurchaseOrderSlims> filterLocalOrders(PlannerEnv& env, const PlannerStatePtr& state,
                                             PurchaseOrderSlims found) {
  // The local list is read before anything is removed, so a failure never yields a partly filtered
  // list.
  ASSIGN_OR_RETURN(const PurchaseOrderSlims local, localorders::localPurchaseOrders(env, state));
  std::erase_if(found, [&](const PurchaseOrderSlim& row) {
    return planner::HasOrderWithHeadID(local, row.HeadID);
  });
  return found;
}

Result<PurchaseOrderSlims> querySyncServerOrders(PlannerEnv& env, const PlannerStatePtr& state,
                                                 std::string_view query, PurchaseOrderSlims found) {
  // The cast gives null both when there is no sync server and when the client is of another type,
  // so one check covers both.
  const auto server =
      std::dynamic_pointer_cast<syncserver::WiredSyncServerClientWithAuth>(state->syncServer);
  if (!server) return Errorf("not a server with query sync orders");
  pb::PBQuerySyncOrdersRequest request;
  request.set_query(std::string(query));
  request.set_collection(companies::PrefixForOrgNum(state->orgNum) + "POrdre");
  ASSIGN_OR_RETURN(const std::optional<pb::PBQuerySyncOrdersResponses> answer,
                   server->QuerySyncOrders(request));
  // This comes before the local list is read, so trouble with that list cannot fail a search to
  // which the server had no answer.
  if (!answer) return found;
  ASSIGN_OR_RETURN(const PurchaseOrderSlims local, localorders::localPurchaseOrders(env, state));
  // The list grows inside the loop, so a head that the server sends twice is added once. With h-1
  // found, h-2 local and the server sending h-2, h-3, h-3, h-1, the result is h-1, h-3.
  for (const pb::PBQuerySyncOrdersResponse& row : answer->responses()) {
    if (planner::HasOrderWithHeadID(local, row.headid()) ||
        planner::HasOrderWithHeadID(found, row.headid())) {
      continue;
    }
    found.push_back(SummaryOf(row));
  }
  return found;
}

Result<PurchaseOrderSlims> doSearchPurchaseOrders(PlannerEnv& env, const PlannerStatePtr& state,
                                                  std::string_view query,
                                                  const std::vector<std::string>& statuses) {
  log::Infof("Searching purchase orders with query '%v', status '%v'", Shown(query),
             statuses.empty() ? "" : statuses.front());
  const Result<PurchaseOrderSlims> trade = TradeSystemOrders(env, state, query, statuses);
  // When the trade search fails the merge starts from an empty list, so the server's orders can
  // still be offered.
  PurchaseOrderSlims result = trade ? *trade : PurchaseOrderSlims();

  bool server_answered = false;
  if (!query.empty() && planner::IsFeatureEnabled(env, state, kQuerySyncOrdersSwitch)) {
    // The list is passed as a copy: if the server query fails, the trade system's orders are still
    // here to return.
    Result<PurchaseOrderSlims> merged = querySyncServerOrders(env, state, query, result);
    if (merged) {
      result = *std::move(merged);
      server_answered = true;
    } else {
      log::Errorf("Unable to query server features: %v", merged.error());
    }
  }
  // A server that was not asked counts like one that failed: with an empty query or the switch
  // off, the trade error is returned.
  if (!trade && !server_answered) return trade.error();
  return result;
}

planner::ByteResult SearchPurchaseOrders(PlannerEnv& env, const PlannerStatePtr& state,
                                         std::string_view query) {
  const Result<PurchaseOrderSlims> found = doSearchPurchaseOrders(env, state, query, {});
  if (!found) {
    // An empty query has a text of its own, as the other one has a place for the query.
    if (query.empty())
      return planner::NewByteResultErr(found.error(), "Søket etter oppdrag feilet");
    return planner::NewByteResultErr(found.error(), "Søket etter %v feilet", Shown(query));
  }
  Result<std::string> json = ToJson(*found);
  if (!json) return planner::NewByteResultErr(json.error(), "Søket feilet");
  return {.Bytes = *std::move(json)};
}

}  // namespace ovra::orderimport
