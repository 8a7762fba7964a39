// The writing side of the planner's local purchase orders: storing an order on the device (the
// persist rules, its change log, the stored order feature and its row in the local list),
// recording save states and telling the host of them, removing an order and rebuilding the list.
//
// Free functions over the planner's env and a state snapshot; threads may call them at once.
// Every change of the list reads, changes and writes it under the env's local-orders lock, held
// exclusively and released before the host hears of it. Persisting, removing and reading an
// order's JSON take the order's in-flight guard, so a second of them on the same order is refused
// at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/diff/diff.h"
#include "base/error/error.h"
#include "planner/localorders/slim_list.h"
#include "planner/planner/env.h"
#include "planner/planner/purchase_orders.h"
#include "planner/planner/results.h"
#include "rireroro/purchaseorder/purchase_order.h"

namespace ovra::localorders {

using planner::ChangeLogMode;

// How a save to the trade system stands.
struct SaveState {
  std::string failed;  // The failure's text.
  bool saving = false;
  bool saveOk = false;

  // "failed: TEXT, saving: BOOL, saveOk: BOOL".
  std::string String() const;
};

struct localPersistRes {
  PurchaseOrderSlim slim;
  SDPurchaseOrder po;
  std::string bs;  // The order's JSON as stored.
};

// The planner app's store of an edited order: answers the stored JSON. The head id keys the
// guard, the save states and the unchanged-order short-cut; the order is stored under its own.
planner::ByteResult PersistPurchaseOrderLocally(PlannerEnv& env, const PlannerStatePtr& state,
                                                std::string_view head_id, std::string_view order);

// Stores an order, as JSON or decoded (none is an EmptyResult error), after the persist rules.
// The caller holds the order's in-flight guard.
Result<localPersistRes> _persistPurchaseOrderLocally(PlannerEnv& env, const PlannerStatePtr& state,
                                                     std::string_view order, ChangeLogMode mode);
Result<localPersistRes> _persistPurchaseOrderLocally(PlannerEnv& env, const PlannerStatePtr& state,
                                                     const SDPurchaseOrder* order,
                                                     ChangeLogMode mode);

// Records the state in the order's row and tells the host; a head id without a row is only
// logged. With `clear_change_log` the row's change log is emptied.
void setSlimSaveState(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id,
                      const SaveState& save_state, bool clear_change_log);

// Writes the order's row: a new row (with an empty change log) or one that replaces the order's
// row, its change log set by the mode (PurchaseOrderSlim::applyingChangeLog).
Result<PurchaseOrderSlim> addOrderToLocalSlimList(PlannerEnv& env, const PlannerStatePtr& state,
                                                  const SDPurchaseOrder& order,
                                                  std::optional<diff::Changelog> changes,
                                                  ChangeLogMode mode);
// The same for a row made already. The caller holds the local-orders lock exclusively.
Result<PurchaseOrderSlim> addToLocalSlimList(const PlannerStatePtr& state, PurchaseOrderSlim row,
                                             std::optional<diff::Changelog> changes,
                                             ChangeLogMode mode);
// Takes the head id's rows out of the list; answers the last of them, or none.
Result<std::optional<PurchaseOrderSlim>> removeFromSlim(PlannerEnv& env,
                                                        const PlannerStatePtr& state,
                                                        std::string_view head_id);

// Takes the order's row out of the list and answers; in the background the timber-order
// controller then takes the order out of the sync databases, and the caching proxy's store is
// cleaned. The order's guard is held until the controller is done.
planner::BoolResult RemoveFromLocalPurchaseOrders(PlannerEnv& env, const PlannerStatePtr& state,
                                                  std::string_view head_id);

// Adds rows, with empty change logs, for the organisation's orders that the controller lists and
// the device stores but the list lacks. Other rows stay.
Status RecreateSlimList(PlannerEnv& env, const PlannerStatePtr& state);

// Whether the key/value store holds exactly these bytes as the order's last stored form.
bool isPersistedPoEqual(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id,
                        std::string_view order);

}  // namespace ovra::localorders
