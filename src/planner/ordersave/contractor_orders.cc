#include "planner/ordersave/contractor_orders.h"

#include <algorithm>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "rireroro/tradeclient/planner_client.h"

namespace ovra::ordersave {
namespace {

using rireroro::SDContractorOrder;
using rireroro::SDContractorOrders;

const SDContractorOrder* FindById(const SDContractorOrders& orders, const std::string& id) {
  const auto found = std::ranges::find_if(
      orders, [&](const SDContractorOrder& order) { return order.OrderID == id; });
  return found == orders.end() ? nullptr : &*found;
}

}  // namespace

SDContractorOrders mergeServerContractorOrders(planner::PlannerEnv& env,
                                               const planner::PlannerStatePtr& state,
                                               std::string_view head_id,
                                               const SDContractorOrders& stored) {
  (void)env;
  const Result<tradeclient::ContractorOrdersWithBody> answer =
      state->sdClient ? state->sdClient->GetContractorOrdersForHeadID(head_id, std::nullopt)
                      : Result<tradeclient::ContractorOrdersWithBody>(Errorf("no trade client"));
  if (!answer) {
    if (answer.error().As<EmptyResult>() == nullptr) {
      log::Errorf("When opening was unable to refresh contractor orders for %v: %v", head_id,
                  answer.error());
    }
    return stored;
  }
  const SDContractorOrders& server = answer->orders;
  SDContractorOrders merged;
  for (const SDContractorOrder& local : stored) {
    if (!local.OrderID) {
      log::Debug("Server is unaware of this order, and it has not been saved to server");
      merged.push_back(local);
    } else if (const SDContractorOrder* theirs = FindById(server, *local.OrderID)) {
      log::Debug("Both on local and server, let server´s version win");
      merged.push_back(*theirs);
    } else {
      log::Debug("Used to be on server, but no more -> noop (deleted on server)");
    }
  }
  for (const SDContractorOrder& theirs : server) {
    if (theirs.OrderID && FindById(merged, *theirs.OrderID) != nullptr) continue;
    log::Debug("This server co not included in ret, add it");
    merged.push_back(theirs);
  }
  log::Infof("Server had %v cos, we had %v locally, now we have %v", server.size(), stored.size(),
             merged.size());
  return merged;
}

}  // namespace ovra::ordersave
