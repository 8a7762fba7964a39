// Ring orientation, and tests of points and extents against polygons and lines.
//
// All functions are pure and pass over points with fewer than two numbers.
#pragma once

#include "geo/geometry/records.h"

namespace ovra::geometry {

// In ArcGIS records such a ring is a hole. A ring of no area, or of fewer than three points, counts
// as clockwise. An open ring is taken as closed, with a warning.
bool IsPathCounterClockWise(const PointList& ring);

// The even-odd rule. A point exactly on an edge may fall either way.
bool PointIsInRing(const PointGeometry& point, const PointList& ring);

// Whether the point is in some ring and, unless `ignore_holes`, in no counter-clockwise one. Rings
// of fewer than four points are ignored.
bool PolygonContainsPoint(const PolygonGeometry& polygon, const PointGeometry& point,
                          bool ignore_holes = false);

// Whether the polygon, with its holes filled, has any point in common with the extent. The extent
// includes its edges and may have no size.
bool PolygonIntersectsWithExtent(const PolygonGeometry& polygon, const Extent& extent);

// A coarse test: false only when both ends lie beyond the same side of the extent, so a segment
// that passes just outside a corner counts as touching.
bool LineIntersectsExtent(const Extent& extent, double x1, double y1, double x2, double y2);

// Whether LineIntersectsExtent holds for any segment of any path.
bool ExtentContainsPolyline(const Extent& extent, const PolylineGeometry& polyline);

}  // namespace ovra::geometry
