// The contractor orders of a purchase order against the trade system's: when an order is opened,
// the trade system's version of each contractor order that both know wins, one it no longer has
// was deleted there and goes, and one never saved there stays.
//
// Free functions over the planner's env and a state snapshot; threads may call them at once.
#pragma once

#include <string_view>

#include "planner/planner/env.h"
#include "rireroro/records/contractor_orders.h"

namespace ovra::ordersave {

// Never fails: without an answer from the trade system the stored list is answered unchanged.
rireroro::SDContractorOrders mergeServerContractorOrders(
    planner::PlannerEnv& env, const planner::PlannerStatePtr& state, std::string_view head_id,
    const rireroro::SDContractorOrders& stored);

}  // namespace ovra::ordersave
