// The order-number bundle of a purchase head, as the trade views read it. For the module's own
// use; threads may call it at once.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "model/records/order_num_bundle.h"
#include "planner/planner/env.h"

namespace ovra::tradeviews {

// A blank head id names no order: the trade system's search would take it for every head and
// answer another order's bundle. It is an EmptyResult error, as an unknown order is.
Result<model::OrderNumBundle> OrderBundle(const planner::PlannerStatePtr& state,
                                          std::string_view head_id);

}  // namespace ovra::tradeviews
