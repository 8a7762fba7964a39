// A purchase order as the trade system has it now: its head and the contractor orders that work
// it, read at once, without the planner's additional fields.
//
// Free functions over the planner's env and a state snapshot; threads may call them at once.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "rireroro/purchaseorder/purchase_order.h"

namespace ovra::ordersave {

struct ServerOrder {
  purchaseorder::SDPurchaseOrder order;  // Its additional fields are empty.
  std::string headJson;                  // The head as the trade system sent it.
};

// The head's error comes before that of the contractor orders. An order that the trade system
// does not know is an EmptyResult error.
Result<ServerOrder> getPurchaseOrderFromVsys(planner::PlannerEnv& env,
                                             const planner::PlannerStatePtr& state,
                                             std::string_view head_id);

}  // namespace ovra::ordersave
