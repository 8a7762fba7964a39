// Snaps the borders of neighbouring polygons together, so that they share vertices and edges.
//
// Each polygon keeps its identity and its place in the list; nothing is united, and the results are
// not checked for validity. The work grows with the square of the number of points. Pure functions.
#pragma once

#include <vector>

#include "geo/geometry/geometry.h"
#include "geo/geometry/records.h"

namespace ovra::polymerge {

using Point = geometry::Point;
using Ring = geometry::Ring;
using Poly = std::vector<Ring>;

// A point within `tolerance` of another polygon meets its nearest vertex, or else its edge, half
// way; a point that rings already share stays, and the other polygon comes to it. Rings may be
// given open or closed, and are returned closed.
std::vector<Poly> MergePolygons(std::vector<Poly> polys, double tolerance,
                                bool stop_after_first_snap = false);

// The same for ArcGIS records. The results have no spatial reference.
std::vector<geometry::PolygonGeometry> MergeCommonPolygons(
    const std::vector<geometry::PolygonGeometry>& polygons, double tolerance);

}  // namespace ovra::polymerge
