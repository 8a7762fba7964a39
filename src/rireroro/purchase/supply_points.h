// Supply points and local locations of a purchase head in the trade system's older interface: the
// pickup points with their turning points, the volume delivered to road at a supply point, and the
// head's located points with the distance from a point to the nearest of them.
//
// Free functions over a Client; any thread may call them. The distance rules are pure.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "geo/geometry/records.h"
#include "rireroro/client/client.h"
#include "rireroro/records/supply_points.h"
#include "rireroro/records/volume_delivered.h"

namespace ovra::rireroro {

// What was read is handed back even with an error.
struct SupplyPointsRead {
  SDRetroSupplyPoints points;
  Status status;
};
SupplyPointsRead GetRetroSupplyPoints(const Client& client, std::string_view head_id,
                                      const OptParms& parms = {});
Result<SDRetroSupplyPoint> CreateSupplyPoint(const Client& client, std::string_view head_id,
                                             const SDRetroSupplyPoint& point);
// The head is the point's own; it needs its group id.
Result<SDRetroSupplyPoint> UpdateSupplyPoint(const Client& client, const SDRetroSupplyPoint& point);
// Refused, with nothing sent, without either id.
Status DeleteSupplyPoint(const Client& client, std::string_view head_id, std::string_view group_id);

Result<SDVolumeDeliveredToRoadGroups> GetVolumeDeliveredToRoadGroup(
    const Client& client, std::string_view head_id, std::string_view supply_point_id,
    const OptParms& parms = {});
Status MarkEverythingDeliveredToRoad(const Client& client, std::string_view head_id,
                                     std::string_view supply_point_id);

// Never an absent list: null is none. An answer of success with no body fails. What was read is
// handed back even with a request error.
struct LocalLocationsRead {
  SDRetroLocalLocations locations;
  Status status;
};
LocalLocationsRead GetRetroLocalLocation(const Client& client, std::string_view head_id,
                                         const OptParms& parms = {});
Result<std::string> GetRetroLocalLocationUrl(const Client& client, std::string_view head_id);

// The location as a point in longitude and latitude (4326).
geometry::PointGeometry Point(const SDRetroLocalLocation& location);
// In metres, from a point in UTM zone 33 north (25833); "unsupported wkid" for any other.
Result<double> DistanceTo(const SDRetroLocalLocation& location,
                          const geometry::PointGeometry& point);
// The smallest distance; the largest finite double for no locations.
Result<double> MinDist(const SDRetroLocalLocations& locations,
                       const geometry::PointGeometry& point);

}  // namespace ovra::rireroro
