#include "planner/mapsettings/mapsettings.h"

#include "devadav/location/location.h"
#include "geo/reproj/reproj.h"

namespace ovra::planner {

Result<geometry::PointGeometry> getCurrentLocationAsPointGeometry(PlannerEnv&,
                                                                  const PlannerStatePtr&) {
  ASSIGN_OR_RETURN(const location::Location location, location::getCurrentLocation());
  const auto [x, y] = reproj::Project4326To25833(location.Lon, location.Lat, 2);
  return geometry::PointGeometry{
      .X = x, .Y = y, .SpatialReference = {.Wkid = geometry::kWkid25833}};
}

}  // namespace ovra::planner
