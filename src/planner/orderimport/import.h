// Importing purchase orders that are not on this device yet, and importing every local order
// again. An import registers the order with the timber-order controller (which brings its
// features), fetches its silviculture features and its attachments, reads the order from the trade
// system (or, for a draft the trade system does not know, from its stored order feature) and
// stores it as a local order.
//
// Free functions over the planner's env and a state snapshot; threads may call them at once. An
// import holds the order's in-flight guard, so it cannot run beside a save, an opening or a store
// of the same order; a second is refused at once.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::orderimport {

using planner::PlannerEnv;
using planner::PlannerStatePtr;

// Answers the stored order's JSON. The steps done before a failure stay done; until the order is
// stored it is not local, so the import may be repeated.
planner::ByteResult AddExistingPurchaseOrder_PurchaseOrderJson(PlannerEnv& env,
                                                               const PlannerStatePtr& state,
                                                               std::string_view head_id);

// Imports each local order again, one at a time. An order with local edits not yet saved to the
// trade system is left as it is, and one whose import fails keeps its row. Fails only when the
// list cannot be read; each order's failure is logged.
planner::BoolResult AddAllExistingPurchaseOrders(PlannerEnv& env, const PlannerStatePtr& state);

// Brings the children of the order's features in the first collection of the app feature
// "Skogkultur" from the sync server. Nothing to do without such a collection.
Status syncAdditionalSkFeatures(PlannerEnv& env, const PlannerStatePtr& state,
                                std::string_view head_id);

}  // namespace ovra::orderimport
