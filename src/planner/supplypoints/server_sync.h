// A purchase order's local supply points brought into step with the trade system's when the
// order is saved: pairs that it lacks are created there (or taken over, when an earlier create
// reached it but its answer was lost, and no other local pair holds that group), known ones updated
// unless the order is locked, and the local points re-keyed to the trade system's group and
// geo-position ids.
//
// Free functions over the planner's env and a state snapshot. The caller holds the order's
// in-flight guard.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/supplypoints/supply_points.h"
#include "rireroro/records/supply_points.h"

namespace ovra::plannersupply {

struct SyncedSupplyPoints {
  // The trade system's points created, taken over or updated.
  rireroro::SDRetroSupplyPoints points;
  // From a local point's global id to the trade system's geo-position id for it.
  std::map<std::string, std::string, std::less<>> ids;
  // The first error of the trade system or the local store, after which no pair was reconciled.
  // The pairs before it stay reconciled, and their points and ids are above: their points are
  // known by the trade system's ids from now on, so what names them must follow them, also when
  // the save that reconciled them fails.
  Status status;
};

SyncedSupplyPoints syncLocalSupplyPointsToServer(PlannerEnv& env, const PlannerStatePtr& state,
                                                 std::string_view head_id, bool locked);

// The trade system's group ids that local pairs of the head hold. Such a group is never taken over
// by another pair, whatever its name: the pair that holds it would lose it.
using HeldGroups = std::set<std::string, std::less<>>;

// Creates the pair's point in the trade system; when the create fails but the point is there now
// under a temporary group's name, in a group that no local pair holds, that one is answered.
Result<rireroro::SDRetroSupplyPoint> createOrRecoverSupplyPoint(
    const PlannerStatePtr& state, std::string_view head_id,
    const rireroro::SDRetroSupplyPoint& point, const LocalSupplyPoint& pickup,
    const HeldGroups& held);

// Re-keys the pickup point, then the turning point, to the server point's ids.
Status updateLocalSdPair(PlannerEnv& env, const PlannerStatePtr& state,
                         const rireroroLocationPair& pair,
                         const rireroro::SDRetroSupplyPoint& server);
// Replaces the point's feature by a copy of it as stored now, with the group id and the new global
// id. A point deleted meanwhile is not made again; an absent or unchanged id changes nothing.
Status updateLocalSdLocation(PlannerEnv& env, const PlannerStatePtr& state,
                             const LocalSupplyPoint& point, std::string_view group_id,
                             const std::optional<std::string>& new_global_id);

}  // namespace ovra::plannersupply
