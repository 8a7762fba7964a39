/*
 * Turns the outline of a geometry into a sorted set of grid cell keys. OutlineOf() views the
 * geometry's points as parts made of lines, and CacheKeysForGeom() passes each line to a KeySet,
 * which adds the vertices and, on longer segments, points between them. One KeySet serves the
 * whole geometry, so both bounds count across all its parts. When either is passed, `cut` is set
 * and the lines that follow add nothing.
 */
#include "store/features/outline_keys.h"

#include <cmath>
#include <optional>
#include <set>
#include <utility>

#include "base/error/kinds.h"
#include "org/gridkeys/cache_keys.h"

namespace ovra::store {
namespace {

using geometry::Point;
using gridkeys::kCellSize;

constexpr double kSamplesPerCell = 3;
constexpr double kLongestSampledSegment = 40'000'000;  // metres

class KeySet {
 public:
  void AddLine(OutlineLine line) {
    for (size_t i = 0; i < line.size() && !cut_; ++i) {
      if (i > 0) AddBetween(line[i - 1], line[i]);
      Add(line[i]);
    }
  }

  GridKeys Sorted() const { return {.keys = {keys_.begin(), keys_.end()}, .cut = cut_}; }

 private:
  void AddBetween(Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // Both tests guard the cast below, which is undefined for NaN, infinity or a value too large
    // for an int. The longest segment let through gives 40,000 * 3 = 120,000 steps.
    if (!std::isfinite(length) || length > kLongestSampledSegment) return;
    const int steps = static_cast<int>(length / kCellSize * kSamplesPerCell);
    // A segment of 600 m gives 1 step and no points between its ends; one of 2,500 m gives 7
    // steps, so 6 points some 357 m apart.
    if (steps < 2) return;
    sampled_ += length;
    if (sampled_ > kMaxSampledOutline) {
      cut_ = true;
      return;
    }
    for (int k = 1; k < steps && !cut_; ++k) Add({a.x + k * dx / steps, a.y + k * dy / steps});
  }

  void Add(Point point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
    // Most vertices lie in the cell of the one before, and need no key made.
    const Point cell{std::floor(point.x / kCellSize), std::floor(point.y / kCellSize)};
    if (cell == last_cell_) return;
    last_cell_ = cell;
    std::string key = gridkeys::CacheKeysForXY(point.x, point.y);
    // A full set is not yet a cut one: points in cells that it already has still pass, and the
    // first new cell sets the flag.
    if (keys_.size() == kMaxCacheKeysPerGeometry && !keys_.contains(key)) {
      cut_ = true;
      return;
    }
    keys_.insert(std::move(key));
  }

  Point last_cell_ = Point::Empty();
  std::set<std::string> keys_;
  double sampled_ = 0;  // The length of the segments sampled between their ends.
  bool cut_ = false;
};

// The lines are views of the points inside `geom`, which has to outlive them.
std::optional<std::vector<OutlinePart>> OutlineOf(const geometry::Geometry& geom) {
  std::vector<OutlinePart> parts;
  if (const auto* point = geom.As<Point>()) {
    parts.emplace_back().emplace_back(point, 1);
  } else if (const auto* lines = geom.As<geometry::MultiLineString>()) {
    OutlinePart& part = parts.emplace_back();
    for (const geometry::LineString& line : lines->lines) part.emplace_back(line.points);
  } else if (const auto* polygons = geom.As<geometry::MultiPolygon>()) {
    for (const geometry::Polygon& polygon : polygons->polygons) {
      // KeySet joins neighbouring points and does not close a ring, so the last side is followed
      // when the ring repeats its first point at the end.
      parts.emplace_back(polygon.rings.begin(), polygon.rings.end());
    }
  } else {
    return std::nullopt;
  }
  return parts;
}

}  // namespace

GridKeys CacheKeysForGeom(std::span<const OutlinePart> parts) {
  KeySet keys;
  for (const OutlinePart& part : parts) {
    for (const OutlineLine line : part) keys.AddLine(line);
  }
  return keys.Sorted();
}

Result<GridKeys> cacheKeysForGeoColl(const geometry::Geometry* geom) {
  // Tested before the kind, so an empty geometry of an unsupported kind has no keys and is no
  // error.
  if (geom == nullptr || geom->IsEmpty()) return GridKeys{};
  const auto outline = OutlineOf(*geom);
  if (!outline) return Errorf("unsupported geometry type %s", geom->TypeName());
  return CacheKeysForGeom(*outline);
}

Error OutlineTooLarge() {
  return NewLocalizedErrf(
      "Geometrien er for stor til å lagres: omrisset kan krysse høyst %d kartruter på 1 km og "
      "være høyst %d km langt",
      "The geometry is too large to store: its outline may cross at most %d map cells of 1 km and "
      "be at most %d km long",
      kMaxCacheKeysPerGeometry, static_cast<int64_t>(kMaxSampledOutline / kCellSize));
}

}  // namespace ovra::store
