// Finding purchase orders that are not on this device yet: in the trade system's grid of purchase
// heads, by order number or seller, and, where the organisation has switched it on, among the
// orders that the sync server holds. Orders already in the local list are never offered.
//
// Free functions over the planner's env and a state snapshot; threads may call them at once. They
// take no guard: a search changes nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/purchase_orders.h"
#include "planner/planner/results.h"
#include "rireroro/records/purchase_head_grid.h"

namespace ovra::orderimport {

using planner::PlannerEnv;
using planner::PlannerStatePtr;
using planner::PurchaseOrderSlims;

// At most this many heads come from the trade system for one search.
inline constexpr int64_t kSearchTake = 100;

// The JSON list of the summaries found, every status included.
planner::ByteResult SearchPurchaseOrders(PlannerEnv& env, const PlannerStatePtr& state,
                                         std::string_view query);

// The summaries found: those of the trade system that are not local, then those of the sync server
// that neither has. Fails with the trade system's error, or that of the list of local orders,
// only when the sync server gave nothing in its place.
Result<PurchaseOrderSlims> doSearchPurchaseOrders(PlannerEnv& env, const PlannerStatePtr& state,
                                                  std::string_view query,
                                                  const std::vector<std::string>& statuses);

// A query of decimal digits that makes a 64-bit number searches by order number, any other text
// by seller; the first status, if any, filters the heads.
rireroro::PGetVPurchaseHeadGridByParamQuery buildQuery(std::string_view query,
                                                       const std::vector<std::string>& statuses);

// Without the summaries of orders that the local list has.
Result<PurchaseOrderSlims> filterLocalOrders(PlannerEnv& env, const PlannerStatePtr& state,
                                             PurchaseOrderSlims found);

// `found` with the sync server's orders that are neither local nor in it appended. Unchanged when
// the server answers nothing.
Result<PurchaseOrderSlims> querySyncServerOrders(PlannerEnv& env, const PlannerStatePtr& state,
                                                 std::string_view query, PurchaseOrderSlims found);

}  // namespace ovra::orderimport
