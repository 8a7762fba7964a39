// The 1 km grid cells under which a geometry is stored, so that the map can find it by area.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "geo/geometry/geometry.h"

namespace ovra::store {

using OutlineLine = std::span<const geometry::Point>;
using OutlinePart = std::vector<OutlineLine>;

// Each key is a row written under the file's write lock, and each sample some work under it. A
// straight line crosses at most some 1.4 cells per km, so the keys allow some 70,000 km of outline:
// far more than a stand, a job area or a track has.
inline constexpr size_t kMaxCacheKeysPerGeometry = 100'000;
// The length of the segments that are sampled between their ends, those of 667 m and more: five
// times round the earth, which costs some 600,000 samples.
inline constexpr double kMaxSampledOutline = 200'000'000;  // metres

struct GridKeys {
  std::vector<std::string> keys;
  // The outline went past one of the bounds above, and its keys end where it did.
  bool cut = false;
};

// The keys of every vertex, and of points 333 to 500 m apart along longer segments, sorted and
// without repeats. The inside of a polygon gets none. Coordinates that are not finite are skipped,
// and of a segment longer than the equator only the ends count.
GridKeys CacheKeysForGeom(std::span<const OutlinePart> parts);

// The same for a Point, MultiLineString or MultiPolygon; other kinds are an error. A null or empty
// geometry has no keys.
Result<GridKeys> cacheKeysForGeoColl(const geometry::Geometry* geom);

// What a save answers for a geometry that CacheKeysForGeom() cut.
Error OutlineTooLarge();

}  // namespace ovra::store
