/*
 * Works out extents, centres and areas for ArcGIS records. Extents are gathered straight from the
 * coordinates, while areas and the centres of whole polygons and polylines first go through the
 * conversions of encoding.h and then use Area and Centroid. Nothing is projected: results are in
 * the units of the input, and margins must be too.
 */
#include "geo/geometry/measure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/log/log.h"
#include "geo/geometry/encoding.h"

namespace ovra::geometry {
namespace {

// Does not look for empty bounds: infinities would pass straight into the extent, so callers deal
// with them first.
Extent Grown(const Bounds& bounds, double margin, SpatialReference reference) {
  return {.Xmax = bounds.max_x + margin,
          .Xmin = bounds.min_x - margin,
          .Ymax = bounds.max_y + margin,
          .Ymin = bounds.min_y - margin,
          .SpatialReference = reference};
}

// An extent of a single point or of a level line has none, as one side is 0.
bool HasArea(const std::optional<Extent>& e) {
  return e && e->Xmax - e->Xmin > 0 && e->Ymax - e->Ymin > 0;
}

template <typename Shape>
Result<PointGeometry> CenterOf(const Result<Shape>& shape, SpatialReference reference) {
  // The error of a failed conversion is passed on as it is.
  if (!shape) return shape.error();
  // A conversion that succeeds has kept at least one vertex.
  const Point center = Centroid(*shape).value();
  return PointGeometry{.X = center.x, .Y = center.y, .SpatialReference = reference};
}

}  // namespace

Extent NewExtent(const Bounds& bounds, double margin, int64_t wkid) {
  // Empty bounds give a default Extent, and both the margin and the wkid are then ignored.
  return bounds.IsEmpty() ? Extent{} : Grown(bounds, margin, {.Wkid = wkid});
}

std::optional<Extent> NewExtentFromAny(const AnyGeometry& any, double margin) {
  if (any.X != 0) return Grown({any.X, any.Y, any.X, any.Y}, margin, any.SpatialReference);
  // Rings win over paths when both are there; with neither, the result is absent.
  return ExtentForCoordinateList(any.Rings.empty() ? any.Paths : any.Rings,
                                 any.SpatialReference.Wkid, margin);
}

std::optional<Extent> ExtentForCoordinateList(const PointLists& lists, int64_t wkid,
                                              double margin) {
  // No lists at all gives no extent, while lists without a usable position give the inverted one
  // below.
  if (lists.empty()) return std::nullopt;
  Bounds bounds;
  for (const PointList& list : lists) {
    for (const Position& position : list) {
      if (HasXY(position)) {
        bounds.Extend(Point{position[0], position[1]});
      } else {
        // Only this position is skipped; the others still count.
        log::Warnf("Invalid geometry %v", lists);
      }
    }
  }
  // Finite, unlike empty Bounds, so that the result can still be written as JSON.
  constexpr double kFar = std::numeric_limits<float>::max();
  // The minimums are above the maximums, so HasArea is false and ExtentUnion passes over this
  // extent. The margin is left out.
  if (bounds.IsEmpty()) return Grown({kFar, kFar, -kFar, -kFar}, 0, {.Wkid = wkid});
  return Grown(bounds, margin, {.Wkid = wkid});
}

// Only extents with area are joined, so one made from a single point needs a margin to take part.
// If neither has area, b is returned, which may be absent.
std::optional<Extent> ExtentUnion(const std::optional<Extent>& a, const std::optional<Extent>& b) {
  if (!HasArea(a)) return b;
  if (!HasArea(b)) return a;
  if (a->SpatialReference.Wkid != b->SpatialReference.Wkid) {
    log::Errorf("Union extents with wkid %v and %v", a->SpatialReference.Wkid,
                b->SpatialReference.Wkid);
  }
  Bounds both = ExtentBounds(*a);
  both.Extend(ExtentBounds(*b));
  return Grown(both, 0, b->SpatialReference);
}

// The plain mean of the vertices of the first ring, not the centre of mass: a side with many
// vertices pulls the point towards it, and further rings are ignored.
Result<PointGeometry> PolygonFindCentroid(const PolygonGeometry& polygon) {
  if (polygon.Rings.empty() || polygon.Rings.front().empty()) return Errorf("polygon is empty");
  const Ring ring = ToVertices(polygon.Rings.front());
  // Also keeps the count below from being 0.
  if (ring.empty()) return Errorf("invalid polygon data");
  Point sum;
  for (const Point& vertex : ring) sum = {sum.x + vertex.x, sum.y + vertex.y};
  const auto count = static_cast<double>(ring.size());
  return PointGeometry{
      .X = sum.x / count, .Y = sum.y / count, .SpatialReference = polygon.SpatialReference};
}

// Absent both when the conversion fails and when the area is 0; only the failure is logged.
std::optional<double> PolygonCalcArea(const PolygonGeometry& polygon) {
  const Result<MultiPolygon> shape = NewGeomMultiPolygonFromAgsPolygon(polygon);
  if (!shape) {
    log::Warnf("Unable to convert %v to geom: %v", polygon, shape.error());
    return std::nullopt;
  }
  const double area = Area(*shape);
  if (area == 0) return std::nullopt;
  // The sign tells only which way the rings wind, so outlines drawn in the opposite direction give
  // the same result.
  return std::abs(area);
}

Result<PointGeometry> NewCenterPointFromPolygon(const PolygonGeometry& polygon) {
  return CenterOf(NewGeomMultiPolygonFromAgsPolygon(polygon), polygon.SpatialReference);
}

Result<PointGeometry> NewCenterPointFromPolyline(const PolylineGeometry& polyline) {
  return CenterOf(NewGeomMultiLineStringFromAgsPolyline(polyline), polyline.SpatialReference);
}

Result<PointGeometry> NewCenterPointFromAny(const AnyGeometry& any) {
  // A coordinate of 0 stands for one that is not set, so a single non-zero one makes this a point,
  // ahead of rings and paths.
  if (any.X != 0 || any.Y != 0) {
    return PointGeometry{.X = any.X, .Y = any.Y, .SpatialReference = any.SpatialReference};
  }
  if (!any.Rings.empty()) {
    return NewCenterPointFromPolygon(
        {.Rings = any.Rings, .SpatialReference = any.SpatialReference});
  }
  if (!any.Paths.empty()) {
    return NewCenterPointFromPolyline(
        {.Paths = any.Paths, .SpatialReference = any.SpatialReference});
  }
  return Errorf("geometry has no valid coordinate data (no point, rings, or paths)");
}

}  // namespace ovra::geometry
