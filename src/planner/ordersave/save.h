// A local purchase order taken to the trade system and back: activation of a draft, the save
// (the local edit is stored first; then the trade system's current head with the local change log
// replayed onto it is sent, then the supply points, the product lines and the contractor orders),
// and the refresh of an order when the user opens it, with the steps these share.
//
// The exported operations take the order's in-flight guard (a second operation on the order is
// refused at once) and answer the host; the steps below them expect the caller to hold it. Free
// functions over the planner's env and a state snapshot; threads may call them for different
// orders at once. A failed save leaves what reached the trade system there, and the unsent edits
// in the order's change log for the next save.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/diff/diff.h"
#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "rireroro/purchaseorder/purchase_order.h"
#include "rireroro/tradeclient/req_parms.h"

namespace ovra::ordersave {

using planner::ByteResult;
using planner::PlannerEnv;
using planner::PlannerStatePtr;
using purchaseorder::SDPurchaseOrder;

// The stored order after activation.
ByteResult ActivatePurchaseOrder_PurchaseOrder(PlannerEnv& env, const PlannerStatePtr& state,
                                               std::string_view order, std::string_view head_id);
// The order after the save.
ByteResult SavePurchaseOrderToServer_PurchaseOrderJson(PlannerEnv& env,
                                                       const PlannerStatePtr& state,
                                                       std::string_view order,
                                                       std::string_view head_id);
// The refreshed stored order; empty, and no failure, for an order without order number.
ByteResult WhenOpeningPurchaseOrder(PlannerEnv& env, const PlannerStatePtr& state,
                                    std::string_view head_id);

// The order as the trade system has it: its head (none is an EmptyResult error), its contractor
// orders, and no additional fields; beside it the head's JSON.
struct VsysOrder {
  SDPurchaseOrder order;
  std::string headJson;
};
Result<VsysOrder> getPurchaseOrderFromVsys(PlannerEnv& env, const PlannerStatePtr& state,
                                           std::string_view head_id);

// The trade system's current head with the changes applied that it does not freeze and that
// change something, and those changes. Without a head: none, and the log as given. `read` is how
// the head is read: by default the proxy's copy stands in when the trade system cannot answer.
struct PatchedHead {
  std::optional<rireroro::SDExtPurchaseOrder> head;
  diff::Changelog applied;
};
Result<PatchedHead> newServerHeadWithChangelogApplied(PlannerEnv& env, const PlannerStatePtr& state,
                                                      std::string_view head_id,
                                                      const diff::Changelog& log,
                                                      const tradeclient::OptParms& read = {});

// Creates or updates the head, with the save state in the order's row; the answer is merged into
// the order. The caller then carries a new head id through the planner (handleNewHeadID).
Status doSavePurchaseOrderToVsys(PlannerEnv& env, const PlannerStatePtr& state,
                                 SDPurchaseOrder& order);
// Writes the GeoJSON of the order's production place into its head, unless switched off.
Status addGeoJsonToPurchaseOrder(PlannerEnv& env, const PlannerStatePtr& state,
                                 SDPurchaseOrder& order);
// After a create or update: moves attachments, row, controller entry, sync filters and every
// child to the order's head id, when it differs from `old_head_id` (always for an organisation
// without the trade system). When the controller entry or the sync filters could not move to a
// new id, the order is stored under it all the same, what is left to move is recorded, and the
// call fails; every later save of the order makes that move again (finishHeadIDMove) until it is
// done. The other failures are only logged.
Status handleNewHeadID(PlannerEnv& env, const PlannerStatePtr& state, std::string_view old_head_id,
                       SDPurchaseOrder& order);
// The move to `head_id` that an earlier save left undone, if any. Fails while it cannot be made.
Status finishHeadIDMove(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id);
// Marks the order's contract as signed once the e-signing service has every signature it needs.
void stampIfBothSigned(PlannerEnv& env, const PlannerStatePtr& state, SDPurchaseOrder& order);

}  // namespace ovra::ordersave
