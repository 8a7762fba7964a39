// Heights and slopes of geometries in EPSG:25833, remembered in the caching proxy's store.
//
// `store` may be null, and then every call asks the service. A store that fails is logged and
// passed by. All of these block on the network and may be called from any thread.
#pragma once

#include <string_view>
#include <vector>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "geo/elevation/client.h"
#include "geo/geometry/records.h"
#include "schema/messages/messages.h"

namespace ovra::elevation {

// Client::ElevationFor25833, with the whole list stored under a key made of its exact coordinates.
Result<std::vector<Height>> CachedElevationFor25833(const Client& client,
                                                    cache::CacheRequestHandler* store,
                                                    const geometry::PointList& coordinates);

// For a polygon its profile, for a point its height, and for a line heights along its first path
// (every 5 m, at most 400) with the signed slope from start to end. `json` is echoed in the result.
Result<pb::PBElevation> ElevationForAny25833(const Client& client,
                                             cache::CacheRequestHandler* store,
                                             const geometry::AnyGeometry& any,
                                             std::string_view json);

// Twenty heights on a line through the polygon's centre, uphill along its steepest direction and as
// long as its extent's diagonal, and the slope of that line. An empty polygon is an EmptyResult.
Result<pb::PBElevation> ElevationProfileForPolygon25833(const Client& client,
                                                        cache::CacheRequestHandler* store,
                                                        const geometry::PolygonGeometry& polygon);

}  // namespace ovra::elevation
