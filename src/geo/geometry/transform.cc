#include "geo/geometry/transform.h"

#include <algorithm>

#include "base/log/log.h"
#include "geo/reproj/reproj.h"

namespace ovra::geometry {
namespace {

using Projection = reproj::XY (*)(double, double, std::optional<int>);

PointLists Project(const PointLists& lists, Projection project, std::optional<int> decimals,
                   std::string_view complaint = "Invalid part of path") {
  PointLists projected;
  projected.reserve(lists.size());
  for (const PointList& list : lists) {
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
  return {.Xmax = std::max(upper_right.x, lower_right.x),
          .Xmin = std::min(upper_left.x, lower_left.x),
          .Ymax = std::max(upper_left.y, upper_right.y),
          .Ymin = std::min(lower_left.y, lower_right.y),
          .SpatialReference = {.Wkid = kWkid25833}};
}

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
