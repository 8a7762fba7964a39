// New outlines from old: buffers, smoothing, thinning and the joining of polylines.
//
// Distances are in the units of the coordinates. Points with fewer than two numbers are passed
// over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "geo/geometry/records.h"

namespace ovra::geometry {

// The closed, counter-clockwise outline at `distance` around a path, with flat ends and mitred
// joins of unlimited length. Empty for fewer than two points or a distance that is not positive.
PointList BufferLine(const PointList& path, double distance);

// The outlines of all paths as one polygon; none when no path has an outline.
std::optional<PolygonGeometry> BufferPolyline(const PolylineGeometry& polyline, double distance);

// Every edge of the ring moved `distance` to its left, which is outwards for an ArcGIS outline: two
// points for each edge, neither joined at the corners nor closed.
PointList BufferPolygon(const PointList& ring, double distance);

// Replaces every point by the mean of it and its two neighbours on each side. A ring of fewer than
// five points stays as it is.
PointList SmoothRing(const PointList& ring);

// Smooths and closes every ring, and keeps its orientation.
PointLists SmoothPolygonRings(const PointLists& rings);

// Thins a ring to at most `max_points` points, evenly spaced by index; a closed ring stays closed.
// A limit of 0 or less leaves the ring as it is.
Ring DownsampleRing(const Ring& ring, int64_t max_points);

// Visvalingam-Whyatt simplification: drops the inner vertex that spans the smallest triangle with
// its neighbours, for as long as that area is at most `threshold`. Returns the rising indexes of
// the vertices that stay, which always include both ends.
std::vector<size_t> SimplifyVisvalingam(std::span<const Point> line, double threshold);

// Identifies the first or the last point of the first path to a tenth of a unit, with negative
// coordinates counted as 0. It is 0 when there is no such point.
uint64_t PolylineKey(const PolylineGeometry& polyline, bool first);

// When the first path of `piece` ends where that of `target` starts, or starts where it ends, to a
// tenth of a unit, adds it to that path and returns true.
bool PolylineConsecutiveJoin(PolylineGeometry& target, const PolylineGeometry& piece);

}  // namespace ovra::geometry
