/*
 * Finds terrain heights for coordinates in EPSG:25833: a single point is reprojected to EPSG:4326
 * first, while a whole geometry goes to the elevation library as it is.
 */
#include "devadav/jobmap/heights.h"

#include "base/value/json.h"
#include "geo/elevation/profile.h"
#include "geo/reproj/reproj.h"
#include "schema/wire/wire.h"

namespace ovra::jobmap {

results::FloatResult Elevation25833(const elevation::Client& heights, double x, double y) {
  const reproj::XY position = reproj::Project25833To4326(x, y);
  // The projected y is passed before x.
  const Result<double> height = heights.ElevationForGeometry(position.y, position.x);
  if (!height) return {.Failure = "Height calculation failed: " + height.error().text()};
  return {.Success = *height};
}

Result<std::string> ElevationForEsriGeometry_PBElevation(const appstate::Snapshot& app,
                                                         const elevation::Client& heights,
                                                         std::string_view geometry) {
  if (!IsValidJson(geometry)) return Errorf("the geometry is not JSON");
  ASSIGN_OR_RETURN(const geometry::AnyGeometry any, ParseJson<geometry::AnyGeometry>(geometry));
  // Kept until the function returns, since only its raw pointer is passed on. It is null when the
  // proxy is not running.
  const std::shared_ptr<proxy::CacheServer> cache = app.CacheServer();
  ASSIGN_OR_RETURN(const pb::PBElevation elevation,
                   elevation::ElevationForAny25833(heights, cache.get(), any, geometry));
  return wire::Encode(elevation);
}

}  // namespace ovra::jobmap
