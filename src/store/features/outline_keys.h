// The 1 km grid cells under which a geometry is stored, so that the map can find it by area.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "geo/geometry/geometry.h"

namespace ovra::store {

using OutlineLine = std::span<const geometry::Point>;
using OutlinePart = std::vector<OutlineLine>;

// The keys of every vertex, and of points 333 to 500 m apart along longer segments, sorted and
// without repeats. The inside of a polygon gets none. Coordinates that are not finite are skipped,
// and of a segment longer than the equator only the ends count.
std::vector<std::string> CacheKeysForGeom(std::span<const OutlinePart> parts);

// The same for a Point, MultiLineString or MultiPolygon; other kinds are an error. A null or empty
// geometry has no keys.
Result<std::vector<std::string>> cacheKeysForGeoColl(const geometry::Geometry* geom);

}  // namespace ovra::store
