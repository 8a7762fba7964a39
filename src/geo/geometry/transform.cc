/*
 * Projects coordinate lists point by point between degrees and EPSG:25833 metres. The polyline and
 * polygon functions share one helper and differ in the projection they hand it and in whether the
 * record is overwritten or new lists are returned. An extent is instead rebuilt from six projected
 * points on its upper and lower edges.
 */
#include "geo/geometry/transform.h"

#include <algorithm>

#include "base/log/log.h"
#include "geo/reproj/reproj.h"

namespace ovra::geometry {
namespace {

constexpr double kCentralMeridian = 15;  // of UTM zone 33, in degrees east

using Projection = reproj::XY (*)(double, double, std::optional<int>);

PointLists Project(const PointLists& lists, Projection project, std::optional<int> decimals,
                   std::string_view complaint = "Invalid part of path") {
  PointLists projected;
  projected.reserve(lists.size());
  for (const PointList& list : lists) {
    // The output list is added before its points are checked, so a list that loses all of them
    // stays as an empty one and the lists keep their number and order.
    PointList& out = projected.emplace_back();
    out.reserve(list.size());
    for (const Position& position : list) {
      if (!HasXY(position)) {
        log::Errorf("%v %v", complaint, position);
        continue;
      }
      const auto [x, y] = project(position[0], position[1], decimals);
      out.push_back({x, y});
    }
  }
  return projected;
}

}  // namespace

Extent ExtentFrom4326To25833(const Extent& extent) {
  const auto lower_left = reproj::Project4326To25833(extent.Xmin, extent.Ymin);
  const auto upper_left = reproj::Project4326To25833(extent.Xmin, extent.Ymax);
  const auto upper_right = reproj::Project4326To25833(extent.Xmax, extent.Ymax);
  const auto lower_right = reproj::Project4326To25833(extent.Xmax, extent.Ymin);
  // A parallel bows towards the equator where it crosses the central meridian, so an edge that
  // spans it reaches beyond its corners there: by 421 m at 60° N in a view from 14° to 16° E.
  const double nearest_to_middle = std::max(extent.Xmin, std::min(extent.Xmax, kCentralMeridian));
  // Outside 15° E the clamp picks the nearer side: 16° to 20° gives 16°, so the middle points
  // repeat two corners and change nothing.
  const auto lower_middle = reproj::Project4326To25833(nearest_to_middle, extent.Ymin);
  const auto upper_middle = reproj::Project4326To25833(nearest_to_middle, extent.Ymax);
  // North of the equator, meridians draw closer to the central one towards the pole. The western
  // edge therefore reaches furthest west at its upper corner in a view from 16° to 20°, but at its
  // lower corner from 10° to 14°.
  return {.Xmax = std::max(upper_right.x, lower_right.x),
          .Xmin = std::min(upper_left.x, lower_left.x),
          .Ymax = std::max({upper_left.y, upper_right.y, upper_middle.y}),
          .Ymin = std::min({lower_left.y, lower_right.y, lower_middle.y}),
          .SpatialReference = {.Wkid = kWkid25833}};
}

// The present wkid is not looked at, so a second call would take metres for degrees.
void PolylineFrom4326To25833(PolylineGeometry& polyline, std::optional<int> decimals) {
  polyline.Paths = Project(polyline.Paths, reproj::Project4326To25833, decimals);
  polyline.SpatialReference.Wkid = kWkid25833;
}

void PolygonFrom4326To25833(PolygonGeometry& polygon, std::optional<int> decimals) {
  polygon.Rings = Project(polygon.Rings, reproj::Project4326To25833, decimals);
  polygon.SpatialReference.Wkid = kWkid25833;
}

PointLists PolylineFrom25833To4326(const PolylineGeometry& polyline, std::optional<int> decimals) {
  return Project(polyline.Paths, reproj::Project25833To4326, decimals);
}

PointLists PolygonFrom25833To4326(const PolygonGeometry& polygon, std::optional<int> decimals) {
  return Project(polygon.Rings, reproj::Project25833To4326, decimals, "Invalid point in ring");
}

}  // namespace ovra::geometry
