// The list of local purchase orders as the planner app reads it, and the reading of one order
// stored on the device. The list is one JSON array of rows (planner/planner's PurchaseOrderSlim),
// kept in the caching proxy's key/value store under "local_orders_" and the organisation number:
// one list per organisation on the device, shared by its users. A missing list is empty.
//
// Free functions over the planner's env and a state snapshot; threads may call them at once. The
// list is read under the env's local-orders lock, shared; its changes are in store.h. Reading an
// order's JSON for the app takes the order's in-flight guard, as persisting and removing do.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/value/value.h"
#include "planner/planner/env.h"
#include "planner/planner/purchase_orders.h"
#include "planner/planner/results.h"
#include "rireroro/purchaseorder/purchase_order.h"

namespace ovra::localorders {

using planner::PlannerEnv;
using planner::PlannerStatePtr;
using planner::PurchaseOrderSlim;
using planner::PurchaseOrderSlims;
using purchaseorder::SDPurchaseOrder;

// The stored order. One that is not stored, or stored empty, is an EmptyResult error.
Result<SDPurchaseOrder> getPurchaseOrderFromLocal(PlannerEnv& env, const PlannerStatePtr& state,
                                                  std::string_view head_id);
// Its JSON, in the current form; empty, and no failure, for an order that the list lacks. A list
// that cannot be read fails the read, as it fails the list's.
planner::ByteResult GetPurchaseOrderFromLocal_PurchaseOrderJson(PlannerEnv& env,
                                                                const PlannerStatePtr& state,
                                                                std::string_view head_id);
// One additional field of the stored order; none when it is absent or null.
Result<std::optional<Value>> valueForAdditionalField(PlannerEnv& env, const PlannerStatePtr& state,
                                                     std::string_view head_id,
                                                     std::string_view name);

// The list as JSON ("[]" when empty). Rows signed in a way that predates their co-signer count
// are answered with their sign state read from the stored order; the stored list keeps them.
planner::ByteResult LocalPurchaseOrders_SlimJSON(PlannerEnv& env, const PlannerStatePtr& state);
Result<PurchaseOrderSlims> localPurchaseOrders(PlannerEnv& env, const PlannerStatePtr& state);
// The first row of the head id ("ukjent ordre HEAD" as an EmptyResult when there is none).
Result<PurchaseOrderSlim> _slimOrderForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                              std::string_view head_id);
planner::ByteResult SlimOrderForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                       std::string_view head_id);
// Whether the list has a row for it; the list's error when it cannot be read.
Result<bool> isOrderListed(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id);
// The same, where a list that cannot be read has none.
bool hasOrderLocally(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id);

// The row's sign state from the order's additional fields.
void copySignState(const SDPurchaseOrder& order, PurchaseOrderSlim& row);
// Refreshes the sign state of rows that are signed or sent for signing but lack their co-signer
// count, from the orders that `load` finds.
using OrderLoader = std::function<Result<SDPurchaseOrder>(std::string_view head_id)>;
void populateMissingSigningRequirements(PurchaseOrderSlims& rows, const OrderLoader& load);

// A new row for the order, with its sign state and an empty save state; its change log unset.
PurchaseOrderSlim slimFromOrder(const SDPurchaseOrder& order);

// The list as stored, with no lock taken: for the callers that hold the local-orders lock.
Result<PurchaseOrderSlims> readSlimList(const PlannerStatePtr& state);
Status writeSlimList(const PlannerStatePtr& state, const PurchaseOrderSlims& rows);

}  // namespace ovra::localorders
