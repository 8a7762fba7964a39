// An order's supply points from the trade system's older interface as features of the
// organisation's supply-points collection: each pickup and turning location becomes a point tied
// to the order, stale ones are deleted, and sync takes the changes to the server. Plain values and
// free functions; threads may call them at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "base/value/value.h"
#include "geo/geometry/records.h"
#include "rireroro/records/supply_points.h"
#include "rireroro/tradeclient/req_parms.h"
#include "schema/messages/messages.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::supplypoints {

inline constexpr char kSupplyPointsFeature[] = "SupplyPoints";

struct RireroroAttributes {
  std::string OrderId;
  std::string HeadId;    // The same order id.
  std::string GlobalId;  // The location's geoposition id.
  std::string Name;
  std::string Type;     // The location's relation type.
  std::string GroupID;  // The supply point's; empty for a bare local location.
};
RECORD(RireroroAttributes) = {
    FIELD(OrderId, "_orderId"), FIELD(HeadId, "_headId"), FIELD(GlobalId, "_globalId"),
    FIELD(Name, "name"),        FIELD(Type, "_type"),     FIELD(GroupID, "_groupId"),
};

// One location as a point feature in EPSG:25833. The point's own spatial reference is left at 0;
// WKID() declares the system.
struct RireroroLocation {
  RireroroAttributes Attributes;
  geometry::PointGeometry Geometry;

  // By the JSON keys; empty, with a log line, when the record cannot be converted.
  ValueMap GetAttributes() const;
  const geometry::PointGeometry& GetGeometry() const { return Geometry; }
  bool HasGeometry() const { return true; }
  int64_t WKID() const { return 25833; }
};
RECORD(RireroroLocation) = {FIELD(Attributes, "attributes"), FIELD(Geometry, "geometry")};

RireroroLocation NewRireroroLocation(std::string_view order_id,
                                     const rireroro::SDRetroLocalLocation& location,
                                     std::string_view group_id);

// Supply points give their pickup and then their turning location; local locations follow. A
// location without a geoposition id is left out, as is any after the first of each id.
using RetroSource = std::variant<rireroro::SDRetroSupplyPoints, rireroro::SDRetroLocalLocations>;
std::vector<RireroroLocation> NewRireroroLocations(std::string_view order_id,
                                                   const std::vector<RetroSource>& sources);

// Where the older interface's lists come from.
struct RetroSources {
  std::function<Result<rireroro::SDRetroSupplyPoints>(const tradeclient::ReqParms&)> supply_points;
  std::function<Result<rireroro::SDRetroLocalLocations>(const tradeclient::ReqParms&)>
      local_locations;
};

// Replaces the order's features in the configuration's first "SupplyPoints" collection with the
// locations that the older interface lists now. `order_field` holds a feature's order id. Without
// parameters the lists are read from the web into the proxy's copy. The first failure is answered;
// what was done before it stays.
Status ReloadRetroFeatures(const pb::Config& config, syncdbs::SyncDbs& sync_dbs,
                           std::string_view order_id, std::string_view order_field,
                           const RetroSources& sources, const tradeclient::OptParms& parms);

}  // namespace ovra::supplypoints
