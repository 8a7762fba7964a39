// The contractor orders of a purchase order against the trade system's. A save hands each to the
// trade system under the head's service order (made when there is none), keeps what it answers
// and stamps the order's features with the ids it gave. When an order is opened, the trade
// system's version of each contractor order that both know wins, one it no longer has was deleted
// there and goes, and one never saved there stays.
//
// Free functions over the planner's env and a state snapshot; threads may call them at once, the
// save only for different orders (its caller holds the order's in-flight guard).
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "rireroro/purchaseorder/purchase_order.h"
#include "rireroro/records/contractor_orders.h"

namespace ovra::ordersave {

// On success the order holds the contractor orders that the trade system answered, is stored, and
// its features in the synced collections carry the ids. When one fails, those before it keep their
// answers and the order is stored before the error is answered, so that the next save updates them
// instead of creating them again; features that could not be given the ids fail the call too, and
// the next save gives them. The stores keep the order's change log as it is.
Status saveContractorOrdersToVsys(planner::PlannerEnv& env, const planner::PlannerStatePtr& state,
                                  purchaseorder::SDPurchaseOrder& order);

// Never fails: without an answer from the trade system the stored list is answered unchanged.
rireroro::SDContractorOrders mergeServerContractorOrders(
    planner::PlannerEnv& env, const planner::PlannerStatePtr& state, std::string_view head_id,
    const rireroro::SDContractorOrders& stored);

}  // namespace ovra::ordersave
