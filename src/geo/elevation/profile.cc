/*
 * Turns geometries into lists of sample points, gets their heights through the store or the
 * client, and works out a slope. Points and lines are sampled directly. A polygon takes two rounds
 * of lookups: a grid over its outline shows which way the ground rises, and a line laid in that
 * direction through the centre gives the profile. Both rounds use the same cached lookup, so a
 * repeated polygon can be answered wholly from the store. No state is kept here between calls.
 */
#include "geo/elevation/profile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "base/cache/values.h"
#include "base/crypto/hash.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "geo/geometry/containment.h"
#include "geo/geometry/measure.h"

namespace ovra::elevation {
namespace {

using geometry::Distance;
using geometry::Point;
using geometry::PointList;
using geometry::Position;

constexpr std::string_view kCollection = "mapcache";
constexpr double kLineSampleSpacing = 5;  // metres
// Lines longer than 1995 m reach this cap, and their samples then lie more than 5 m apart.
constexpr double kMaxLineSamples = 400;
// The grid has at most 20 x 20 = 400 points, which the client fetches in up to eight requests.
constexpr int kGridSide = 20;
constexpr int kProfileSamples = 20;

std::string ElevationCacheKey(const PointList& coordinates) {
  // This text is part of what is hashed, so changing it, or the layout below, leaves existing
  // entries unfound.
  std::string identity = "kartverket-v1";
  // Writes the highest byte first, whatever the machine's own byte order, so that machines sharing
  // a store agree on the key.
  const auto append_big_endian = [&](uint64_t word) {
    for (int shift = 56; shift >= 0; shift -= 8) identity += static_cast<char>(word >> shift);
  };
  // The counts keep apart lists with the same numbers in another grouping, such as {{1, 2}, {3}}
  // and {{1}, {2, 3}}.
  append_big_endian(coordinates.size());
  for (const Position& coordinate : coordinates) {
    append_big_endian(coordinate.size());
    // The exact bits are hashed, without rounding: coordinates that differ in the last bit get
    // separate entries, and so do 0.0 and -0.0.
    for (double value : coordinate) append_big_endian(std::bit_cast<uint64_t>(value));
  }
  return "elev_25833_" + crypto::Sha256Hex(identity);
}

// One item for each coordinate of `shape`. Only a damaged entry in the store gives a wrong count.
template <typename Shape>
Result<pb::PBElevation> ToItems(const Shape& shape, const PointList& coordinates,
                                const std::vector<Height>& heights) {
  if (heights.size() != coordinates.size()) {
    return Errorf("unexpected number of elevations for geometry %v: got %d, expected %d", shape,
                  heights.size(), coordinates.size());
  }
  pb::PBElevation elevation;
  for (size_t i = 0; i < coordinates.size(); ++i) {
    pb::PBElevationItem& item = *elevation.add_results();
    // Reading two numbers relies on the client, which gives no heights for a list with any other
    // kind of coordinate.
    item.set_x(coordinates[i][0]);
    item.set_y(coordinates[i][1]);
    item.set_elevation(heights[i].Elevation);
  }
  return elevation;
}

// The rise from the first item to the last, in percent of `run`.
float SlopePercent(const pb::PBElevation& elevation, double run) {
  const auto& items = elevation.results();
  // Written as a negation so that a NaN run also gives 0. From 1000 down to 998.5 over a run of
  // 12, the result is -12.5.
  if (items.size() < 2 || !(run > 0)) return 0;
  return static_cast<float>((items.rbegin()->elevation() - items.begin()->elevation()) / run * 100);
}

// Linear interpolation, with t running from 0 at `a` to 1 at `b`.
Position Between(Point a, Point b, double t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

// The length stays 0 for a malformed path and for one whose vertices coincide, and SlopePercent
// then gives 0.
struct SampledLine {
  PointList samples;
  double length = 0;
};

// Evenly spaced samples from the first vertex to the last. A path with a malformed vertex is
// returned as it is, for the client to refuse.
SampledLine SamplePolyline(const PointList& path) {
  if (std::ranges::any_of(path, [](const Position& p) { return p.size() != 2; }))
    return {.samples = path};
  const geometry::LineString line{geometry::ToVertices(path)};
  const double length = geometry::Length(line);
  // Covers a single vertex as well as repeated ones. The path must not be empty. Past this line
  // there are at least two vertices and a positive length.
  if (length == 0) return {.samples = PointList(1, path.front())};

  // A length of 12 gives ceil(2.4) + 1 = 4 samples, 4 m apart. The cap is applied before the cast,
  // because a huge length would not fit an int. A positive length gives at least 2, so count - 1
  // below is not zero.
  const int count =
      static_cast<int>(std::min(kMaxLineSamples, std::ceil(length / kLineSampleSpacing) + 1));
  const std::vector<Point>& vertices = line.points;
  SampledLine sampled{.length = length};
  size_t end = 1;     // of the current segment
  double walked = 0;  // before the current segment
  double segment = Distance(vertices[0], vertices[1]);
  for (int i = 0; i < count; ++i) {
    // The minimum stops rounding from placing the last sample beyond the end of the line.
    const double target = std::min(i * (length / (count - 1)), length);
    // Targets only grow, so the walk goes on from the segment of the previous sample. With
    // segments of 0, 6 and 6, target 8 moves on to the last one with `walked` at 6, and the sample
    // lies 2/6 along it. The bound on `end` keeps rounding from running past the last vertex.
    for (; end + 1 < vertices.size() && walked + segment < target; ++end) {
      walked += segment;
      segment = Distance(vertices[end], vertices[end + 1]);
    }
    // A segment between two equal vertices would divide by zero, so its end vertex is used
    // instead.
    sampled.samples.push_back(
        segment == 0 ? path[end]
                     : Between(vertices[end - 1], vertices[end], (target - walked) / segment));
  }
  return sampled;
}

// The points of an even grid over the extent that lie inside the outline.
PointList GenerateGrid(const geometry::Extent& extent, const PointList& outline) {
  // Twenty points span nineteen steps, so the outer rows and columns lie on the edges of the
  // extent.
  const double dx = (extent.Xmax - extent.Xmin) / (kGridSide - 1);
  const double dy = (extent.Ymax - extent.Ymin) / (kGridSide - 1);
  PointList grid;
  for (int i = 0; i < kGridSide; ++i) {
    for (int j = 0; j < kGridSide; ++j) {
      const geometry::PointGeometry p{.X = extent.Xmin + i * dx, .Y = extent.Ymin + j * dy};
      // Only the outline is tested, so points inside a hole count too. A very thin outline can
      // leave the grid empty.
      if (geometry::PointIsInRing(p, outline)) grid.push_back({p.X, p.Y});
    }
  }
  return grid;
}

// The unit vector towards rising ground, from the covariance of position and height. On flat ground
// it points from the centre to the middle of the grid, and is zero when those coincide.
Point SlopeDirection(Point center, const pb::PBElevation& grid) {
  // Heights count from the first, so that flat ground gives exactly zero and not rounding noise.
  const double base = grid.results(0).elevation();
  Point mean;
  double mean_rise = 0;
  for (const pb::PBElevationItem& item : grid.results()) {
    mean = {mean.x + item.x(), mean.y + item.y()};
    mean_rise += item.elevation() - base;
  }
  mean = {mean.x / grid.results_size(), mean.y / grid.results_size()};
  mean_rise /= grid.results_size();

  // The sums are not divided by the number of items, since only their direction matters. With
  // heights 5 and 7 at x = 0 and 10, the deviations are -1 and 1, the x sum is 5 + 5 = 10, and the
  // result points along positive x.
  Point direction;
  for (const pb::PBElevationItem& item : grid.results()) {
    const double dz = item.elevation() - base - mean_rise;
    direction.x += (item.x() - mean.x) * dz;
    direction.y += (item.y() - mean.y) * dz;
  }
  if (direction == Point{}) direction = {mean.x - center.x, mean.y - center.y};
  const double length = Distance({}, direction);
  return length == 0 ? Point{} : Point{direction.x / length, direction.y / length};
}

PointList ProfileLine(Point center, Point direction, double length) {
  // The line reaches half its length to either side of the centre. A zero direction puts all
  // twenty points on the centre itself.
  const Point reach{length / 2 * direction.x, length / 2 * direction.y};
  const Point start{center.x - reach.x, center.y - reach.y};
  const Point end{center.x + reach.x, center.y + reach.y};
  PointList line;
  for (int i = 0; i < kProfileSamples; ++i) {
    // Dividing by 19 makes the last sample fall on the end of the line.
    line.push_back(Between(start, end, i / (kProfileSamples - 1.0)));
  }
  return line;
}

}  // namespace

Result<std::vector<Height>> CachedElevationFor25833(const Client& client,
                                                    cache::CacheRequestHandler* store,
                                                    const PointList& coordinates) {
  // An empty list goes straight to the client, so that no entry is written for it.
  if (store == nullptr || coordinates.empty()) {
    return client.ElevationFor25833(Context(), coordinates);
  }
  const std::string key = ElevationCacheKey(coordinates);
  std::vector<Height> heights;
  // A failed read is only logged, and the service is asked as if nothing were stored. An empty
  // list counts as a miss too, because a question with coordinates cannot have an empty answer.
  if (const Status read = cache::UnmarshalFromCache(*store, key, heights, kCollection); !read) {
    log::Errorf("Cache retrieval error: %v", read.error());
  } else if (!heights.empty()) {
    return heights;
  }
  ASSIGN_OR_RETURN(heights, client.ElevationFor25833(Context(), coordinates));
  // The heights are already in hand, so a failed write costs no more than asking again next time.
  if (const Status written = cache::MarshalToCache(*store, key, heights, kCollection); !written) {
    log::Errorf("Cache storage error: %v", written.error());
  }
  return heights;
}

Result<pb::PBElevation> ElevationForAny25833(const Client& client,
                                             cache::CacheRequestHandler* store,
                                             const geometry::AnyGeometry& any,
                                             std::string_view json) {
  // Rings take precedence over a point, and a point over paths.
  if (!any.Rings.empty()) {
    ASSIGN_OR_RETURN(auto profile,
                     ElevationProfileForPolygon25833(client, store, {.Rings = any.Rings}));
    profile.set_geometryjson(std::string(json));
    return profile;
  }

  SampledLine line;
  // A point at exactly (0, 0) reads as no point, and the paths are tried next.
  if (any.X != 0 || any.Y != 0) {
    line.samples.push_back({any.X, any.Y});
  } else if (!any.Paths.empty() && !any.Paths.front().empty()) {
    line = SamplePolyline(any.Paths.front());
  } else {
    return Errorf("empty geometry %v", any);
  }
  // A malformed path arrives here unsampled. The client's refusal then gets this text and the
  // geometry in front of it.
  ASSIGN_OR_RETURN(const auto heights, CachedElevationFor25833(client, store, line.samples),
                   "unable to get elevation for geometry %v", any);
  ASSIGN_OR_RETURN(auto elevation, ToItems(any, line.samples, heights));
  elevation.set_geometryjson(std::string(json));
  elevation.set_percent(SlopePercent(elevation, line.length));
  return elevation;
}

Result<pb::PBElevation> ElevationProfileForPolygon25833(const Client& client,
                                                        cache::CacheRequestHandler* store,
                                                        const geometry::PolygonGeometry& polygon) {
  if (polygon.Rings.empty() || polygon.Rings[0].empty() || polygon.Rings[0][0].empty()) {
    return NewEmptyResult("empty polygon");
  }
  const auto look_up = [&](const PointList& points) -> Result<pb::PBElevation> {
    ASSIGN_OR_RETURN(const auto heights, CachedElevationFor25833(client, store, points));
    return ToItems(polygon, points, heights);
  };

  const geometry::Extent extent = geometry::ExtentForCoordinateList(polygon.Rings, 0).value();
  // When no grid point lies inside the outline, the empty list comes back as an empty result and
  // not as an error, which the check below catches.
  ASSIGN_OR_RETURN(const auto grid, look_up(GenerateGrid(extent, polygon.Rings[0])));
  // SlopeDirection reads the first item and divides by the number of items, so it needs at least
  // one.
  if (grid.results().empty()) {
    return Errorf("elevation profile failed, missing start and/or end points");
  }
  ASSIGN_OR_RETURN(const auto centroid, geometry::PolygonFindCentroid(polygon));
  const Point center{centroid.X, centroid.Y};
  // For an extent of 40 by 30 this is 50, so the profile reaches 25 to each side of the centre and
  // may leave the polygon.
  const double diagonal = Distance({extent.Xmin, extent.Ymin}, {extent.Xmax, extent.Ymax});
  const PointList line = ProfileLine(center, SlopeDirection(center, grid), diagonal);

  ASSIGN_OR_RETURN(auto profile, look_up(line));
  // Measured from the line itself, so a line shrunk to one point has run 0 and slope 0.
  const double run = Distance({line.front()[0], line.front()[1]}, {line.back()[0], line.back()[1]});
  // The direction follows the trend of the whole grid, and the two end points alone may still fall
  // along it, so the sign is dropped.
  profile.set_percent(std::abs(SlopePercent(profile, run)));
  return profile;
}

}  // namespace ovra::elevation
