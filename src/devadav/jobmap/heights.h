// Terrain heights for the job map: at a point, and along a geometry. Any thread may call these;
// each blocks on the elevation service unless the proxy's store has the heights.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"
#include "geo/elevation/client.h"

namespace ovra::jobmap {

// The height at a point in EPSG:25833, or the failure "Height calculation failed: ...".
results::FloatResult Elevation25833(const elevation::Client& heights, double x, double y);

// For an ArcGIS JSON geometry in EPSG:25833, the encoded PBElevation: a height for a point, a
// profile for a line or polygon.
Result<std::string> ElevationForEsriGeometry_PBElevation(const appstate::Snapshot& app,
                                                         const elevation::Client& heights,
                                                         std::string_view geometry);

}  // namespace ovra::jobmap
