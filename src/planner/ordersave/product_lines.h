// The product lines of a purchase order on its save to the trade system: the lines the user
// removed are deleted there, unless timber has been produced or brought to the road for their
// assortment; removed lines that never reached it are dropped; lines move to the pickup-location
// ids that the supply-point save gave; new lines are numbered, and every line that is new or
// changed locally is pushed, the trade system's answer taking its place in the order.
//
// Free functions over the planner's env and a state snapshot. The caller holds the order's
// in-flight guard and the order alone.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "rireroro/purchaseorder/purchase_order.h"
#include "rireroro/records/key_figures.h"

namespace ovra::ordersave {

using planner::PlannerEnv;
using planner::PlannerStatePtr;
using purchaseorder::SDPurchaseOrder;

// From a supply point's old pickup-location geo-position id to the one the trade system gave it.
using PickupIds = std::map<std::string, std::string, std::less<>>;

// The whole step; only a line that cannot be pushed fails it, and the lines after it wait. Lines
// that would be numbered past the largest number there is fail it before it changes anything.
// Points each line whose pickup point was re-keyed at the trade system's id for it; answers whether
// one moved.
bool FollowPickupIds(SDPurchaseOrder& order, const PickupIds& pickup_ids);

Status handleLocalProducts(PlannerEnv& env, const PlannerStatePtr& state, SDPurchaseOrder& order,
                           const PickupIds& pickup_ids);

// Fails when the step would number a line past the largest number there is: the lines that it
// pushes without a number are numbered on from the highest number the order has.
Status RequireLineNumbers(const rireroro::SDExtPurchaseLines& lines);

// Keeps the lines that stay and answers the next free line number, counted over the lines as they
// were before any was removed; none when the highest is the largest number there is.
std::optional<int64_t> deleteRemovedOrderLines(PlannerEnv& env, const PlannerStatePtr& state,
                                               SDPurchaseOrder& order);

// The key figures that tell which removed lines have production: empty when no line is removed or
// the order has no contractor order or figures yet. An error when they could not be read: the
// removed lines then wait for the next save.
Result<rireroro::SDKeyFiguresResponse> keyFiguresForPo(PlannerEnv& env,
                                                       const PlannerStatePtr& state,
                                                       const SDPurchaseOrder& order);

}  // namespace ovra::ordersave
