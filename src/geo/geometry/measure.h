// Extents, areas and centres of the ArcGIS records, in the units of their coordinates.
//
// All functions are pure and pass over points with fewer than two numbers.
#pragma once

#include <cstdint>
#include <optional>

#include "base/error/error.h"
#include "geo/geometry/geometry.h"
#include "geo/geometry/records.h"

namespace ovra::geometry {

// The bounds grown by `margin` on every side. Empty bounds give an extent of zeroes, without wkid.
Extent NewExtent(const Bounds& bounds, double margin, int64_t wkid);

// The extent of the point (if its x is not 0), else of the rings, else of the paths, else none.
std::optional<Extent> NewExtentFromAny(const AnyGeometry& any, double margin = 0);

// The extent of rings or paths; none when there are no lists. Lists without a single valid point
// give an extent whose minimums lie above its maximums.
std::optional<Extent> ExtentForCoordinateList(const PointLists& lists, int64_t wkid,
                                              double margin = 0);

// The smallest extent around both, with the spatial reference of `b`. One that is absent or has no
// area is ignored; `b` is returned when both are.
std::optional<Extent> ExtentUnion(const std::optional<Extent>& a, const std::optional<Extent>& b);

// The mean of the first ring's points, the repeated closing one included: not a centre of mass.
Result<PointGeometry> PolygonFindCentroid(const PolygonGeometry& polygon);

// The absolute area, holes taken off; none when it is 0 or the polygon has no usable ring.
std::optional<double> PolygonCalcArea(const PolygonGeometry& polygon);

// The centre of mass, in which a hole weighs like an outline.
Result<PointGeometry> NewCenterPointFromPolygon(const PolygonGeometry& polygon);
// The mean of the segments' midpoints, weighted by length.
Result<PointGeometry> NewCenterPointFromPolyline(const PolylineGeometry& polyline);
// The point itself (unless it is 0, 0), else the centre of the rings, else that of the paths.
Result<PointGeometry> NewCenterPointFromAny(const AnyGeometry& any);

}  // namespace ovra::geometry
