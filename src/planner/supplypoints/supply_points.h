// The supply points of a purchase order as the planner keeps them: each a pair of point features,
// where the timber is picked up at the road and where the truck turns, in the organisation's
// supply-points collection. A pair drawn on the map gets a temporary group id (the creation time
// in nanoseconds) and random global ids; its first save to the trade system re-keys both points
// to the ids that the trade system gave (server_sync.h).
//
// Free functions over the planner's env and a state snapshot; threads may call them at once. The
// features are stored as changes of the planner's client id, and the host hears of each change.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "rireroro/records/supply_points.h"
#include "rireroro/supplypoints/supplypoints.h"
#include "sync/client/sync_client_database.h"

namespace ovra::plannersupply {

using planner::BoolResult;
using planner::ByteResult;
using planner::PlannerEnv;
using planner::PlannerStatePtr;

inline constexpr char kPickupType[] = "PUOLOCALPICKUP";
inline constexpr char kTurnType[] = "PUOLOCALTURN";

// One point: its attributes (`_headId`, `_globalId`, `name`, `_type`, `_groupId`) and a point in
// EPSG:25833.
using LocalSupplyPoint = supplypoints::RireroroLocation;
using LocalSupplyPoints = std::vector<LocalSupplyPoint>;

// A pair as the host sends it.
struct SupplyPointPair {
  LocalSupplyPoint TurningPoint;
  LocalSupplyPoint PickupPoint;
};
RECORD(SupplyPointPair) = {FIELD(TurningPoint, "turningPoint"), FIELD(PickupPoint, "pickupPoint")};

struct rireroroLocationPair {
  LocalSupplyPoint pickup;
  LocalSupplyPoint turn;

  // The trade system's form for creating it. Coordinates that look like degrees are logged and
  // sent as they are.
  rireroro::SDRetroSupplyPoint toSupplyPointForVsysCreation() const;
};

// The name of the first collection of the app feature "SupplyPoints", else "UMRireroro".
std::string supplyPointsCollection(const PlannerStatePtr& state);
// Its database.
Result<syncclient::SyncClientDatabasePtr> supplyPointsDb(const PlannerStatePtr& state);

// Whether a group id is one given locally: an unsigned decimal integer above 0.
bool IsTemporaryGroupId(std::string_view group_id);

// A new pair at these points, stored through PersistSupplyPoints.
BoolResult CreateNewSupplyPoints(PlannerEnv& env, const PlannerStatePtr& state,
                                 std::string_view name, std::string_view head_id, double pickup_x,
                                 double pickup_y, double turn_x, double turn_y);
// Stores the JSON list of a pair, pickup first, after checking it.
BoolResult PersistSupplyPoints(PlannerEnv& env, const PlannerStatePtr& state,
                               std::string_view json);
// Deletes a pair (the JSON of a SupplyPointPair) locally and, for an order that the trade system
// knows, there too.
BoolResult DeleteSupplyPoint(PlannerEnv& env, const PlannerStatePtr& state, std::string_view json);
// The head's points as a JSON list of ArcGIS features with named attributes.
ByteResult SupplyPointsForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                 std::string_view head_id);

// The pairs of points that share a group id, in the order of their first point. Two points of the
// same type are logged and form no pair.
std::vector<rireroroLocationPair> pairByGroupId(const LocalSupplyPoints& points);

// The server point of a temporary group: the one whose trimmed name equals the point's, ignoring
// case. None for a point that is missing, has no name or no temporary group, or when several
// server points match.
std::optional<rireroro::SDRetroSupplyPoint> supplyPointForTemporaryGroup(
    const rireroro::SDRetroSupplyPoints& server, const LocalSupplyPoint* point);

}  // namespace ovra::plannersupply
