/*
 * Hands a purchase order's contractor orders to the trade system one at a time and, separately,
 * merges the trade system's list into a stored one. The save settles on one service order for the
 * head, builds the answered list beside the order's own, swaps it in and stores the order; only
 * then does it activate the service order and stamp the features. Ids already given therefore
 * survive a failure in those later calls. The merge stores nothing and returns a new list.
 */
#include "planner/ordersave/contractor_orders.h"

#include <algorithm>

#include "base/cache/request_handler.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json_util.h"
#include "planner/localorders/store.h"
#include "rireroro/records/purchase_order_rules.h"
#include "rireroro/tradeclient/planner_client.h"
#include "sync/features/set_values.h"

namespace ovra::ordersave {
namespace {

using rireroro::SDContractorOrder;
using rireroro::SDContractorOrders;

// The pointer points into `orders`, so it holds only while that list is neither changed nor
// destroyed. An order without an id never matches, since an empty optional equals no string; of
// duplicates the first is answered.
const SDContractorOrder* FindById(const SDContractorOrders& orders, const std::string& id) {
  const auto found = std::ranges::find_if(
      orders, [&](const SDContractorOrder& order) { return order.OrderID == id; });
  return found == orders.end() ? nullptr : &*found;
}

// Whether the trade system gave the order its id: a blank one, or the all-zero placeholder, it
// never gives, and the save creates such an order there.
bool SavedThere(const SDContractorOrder& order) {
  return order.OrderID && !text::IsBlank(*order.OrderID) && rireroro::IsRealID(*order.OrderID);
}

// The head's service order: the one it has, or a new one. No id (or none found) is no service
// order.
Result<rireroro::SDServiceOrder> ServiceOrderFor(const tradeclient::PlannerClient& client,
                                                 const std::string& head_id) {
  Result<std::optional<std::string>> id = client.GetServiceOrderIdForHeadID(head_id, std::nullopt);
  // An EmptyResult means no service order and falls through to creation. Another error ends here:
  // creating one while the look-up fails could give the head a second service order.
  if (!id && id.error().As<EmptyResult>() == nullptr) return id.error();
  if (id && id->has_value()) {
    log::Debug("Fetching service order");
    ASSIGN_OR_RETURN(tradeclient::WithBody<rireroro::SDServiceOrder> fetched,
                     client.GetServiceOrderForHeadID(head_id, std::nullopt));
    log::Infof("Service order %v for headID %v", fetched.value.OrderID, head_id);
    return std::move(fetched.value);
  }
  Result<rireroro::SDServiceOrder> created = client.CreateServiceOrder(head_id);
  if (!created) {
    log::Errorf("Failed to create new service order for %v: %v", head_id, created.error());
    return created.error();
  }
  log::Infof("New service order %v created for headID %v", created->OrderID, head_id);
  return created;
}

// A failed store is only logged, so it never changes what the save answers.
void StoreKeepingLog(planner::PlannerEnv& env, const planner::PlannerStatePtr& state,
                     const purchaseorder::SDPurchaseOrder& order) {
  // The trade system's ids are no edit of the user's: the row's log stays as it is.
  const Result<localorders::localPersistRes> stored = localorders::_persistPurchaseOrderLocally(
      env, state, &order, planner::ChangeLogMode::kKeepLog);
  if (!stored) {
    log::Errorf("Failed to persist PO after getting contractor order id: %v", stored.error());
  }
}

}  // namespace

Status saveContractorOrdersToVsys(planner::PlannerEnv& env, const planner::PlannerStatePtr& state,
                                  purchaseorder::SDPurchaseOrder& order) {
  // Checked before the client, so an order with nothing to save succeeds even without one.
  if (order.ContractorOrders.empty()) {
    log::Info("No contractor orders to save to VSYS");
    return {};
  }
  if (!state->sdClient) return Errorf("no trade client");
  const tradeclient::PlannerClient& client = *state->sdClient;
  const std::string head_id = order.Head.PurchaseHeadID;
  const Result<rireroro::SDServiceOrder> found = ServiceOrderFor(client, head_id);
  if (!found) {
    // The lines saved before keep the ids that the trade system gave them, or the next save would
    // create them again.
    StoreKeepingLog(env, state, order);
    return found.error();
  }
  const rireroro::SDServiceOrder& service = *found;

  SDContractorOrders answered;
  for (size_t i = 0; i < order.ContractorOrders.size(); ++i) {
    // The service order id and the buyer are set on a copy, so a line whose hand-over fails goes
    // back into the order as it was.
    SDContractorOrder copy = order.ContractorOrders[i];
    copy.ServiceOrderID = service.OrderID;
    copy.Order.BuyerParty = service.Order.SellerParty;
    Result<std::optional<SDContractorOrder>> handled = client.HandleContractorOrder(copy);
    if (!handled) {
      // The order names its parties and their contacts: the line shows its ids alone.
      const ValueMap shown = {{"orderId", copy.OrderID ? Value(*copy.OrderID) : Value()},
                              {"serviceOrderId", copy.ServiceOrderID}};
      JSONDumpWarn(shown, "Unable to persist contractor order: %v", handled.error());
      // Those handed over already keep the ids the trade system gave them.
      answered.insert(answered.end(), order.ContractorOrders.begin() + static_cast<ptrdiff_t>(i),
                      order.ContractorOrders.end());
      // With three orders where the second fails, `i` is 1: the list becomes the answer for the
      // first, then the second and third unchanged, so none is lost.
      order.ContractorOrders = std::move(answered);
      StoreKeepingLog(env, state, order);
      return handled.error();
    }
    // A success that holds no order adds nothing, so that line leaves the order when the list is
    // swapped in.
    if (*handled) answered.push_back(**std::move(handled));
  }
  order.ContractorOrders = std::move(answered);
  log::Infof("Persisting PO locally after updating %v server COs", order.ContractorOrders.size());
  StoreKeepingLog(env, state, order);

  // Only status 0 is activated. A failed activation is logged and the save goes on to the
  // features.
  if (service.Order.OrderStatusNum == 0) {
    log::Infof("Activating service order %v", service.OrderID);
    if (const Result<rireroro::SDServiceOrder> activated = client.ActivateServiceOrder(service);
        !activated) {
      log::Errorf("Unable to activate service order %v: %v", service.OrderID, activated.error());
    }
  }
  // Read after the loop, because contractor orders handed over just now may have got their ids
  // there. A failure is answered although the order is already stored.
  ASSIGN_OR_RETURN(const model::OrderNumBundle bundle,
                   client.OrderNumBundleByHeadID(
                       head_id, tradeclient::ReqParms{.Mode = cache::kReadWebUpdateCache}));
  const ValueMap key_values = bundle.KeyValueMap();
  log::Infof(
      "Got new contractor order id, updating all features with _headId %v with key values %v",
      head_id, key_values);
  // The order's features in the other collections are found and synced by these ids: the next
  // save stamps them again when this fails.
  if (!state->syncDbs) {
    return Errorf("unable to set service and contractor order ids for %v: no sync databases",
                  head_id);
  }
  RETURN_IF_ERROR(
      syncfeatures::UpdateFeaturesMatching(*state->syncDbs, "_headId", Value(head_id), key_values),
      "unable to set service and contractor order ids for %v", head_id);
  return {};
}

SDContractorOrders mergeServerContractorOrders(planner::PlannerEnv& env,
                                               const planner::PlannerStatePtr& state,
                                               std::string_view head_id,
                                               const SDContractorOrders& stored) {
  (void)env;
  // A missing client is turned into an error, so it takes the same way out as a failed request:
  // logged, and the stored list answered.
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
  // From here the answer counts as complete. Unlike an EmptyResult, a successful answer with an
  // empty list drops each stored order that was saved there.
  const SDContractorOrders& server = answer->orders;
  SDContractorOrders merged;
  for (const SDContractorOrder& local : stored) {
    // Tested first, because the next branch dereferences the id and relies on it being set.
    if (!SavedThere(local)) {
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
    // Looked up in `merged` rather than `stored`, so an id that the server repeats is added once.
    // A server order without an id cannot be matched and is added each time.
    if (theirs.OrderID && FindById(merged, *theirs.OrderID) != nullptr) continue;
    log::Debug("This server co not included in ret, add it");
    merged.push_back(theirs);
  }
  log::Infof("Server had %v cos, we had %v locally, now we have %v", server.size(), stored.size(),
             merged.size());
  return merged;
}

}  // namespace ovra::ordersave
