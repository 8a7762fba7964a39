/*
 * Answers how rings wind and whether points and extents meet polygons or lines. The public
 * functions turn lists of positions into plain vertices with ToVertices, which drops unusable
 * points, and most then hand over to the helpers above them. So the limits on ring size apply to
 * the points that are left. The exact extent test builds on the coarse one and needs it for its
 * result, not just for speed.
 */
#include "geo/geometry/containment.h"

#include <algorithm>
#include <array>

#include "base/log/log.h"

namespace ovra::geometry {
namespace {

// A closed triangle.
constexpr size_t kLeastRingWithArea = 4;

bool IsCounterClockwise(const Ring& ring) {
  if (ring.size() < 3) return false;
  // Summed over a closed ring this gives twice the area, positive when clockwise. The square (0,
  // 0), (0, 10), (10, 10), (10, 0) gives 10 * (10 + 10) = 200 from its top edge and 0 from the
  // others.
  const auto edge = [](Point from, Point to) { return (to.x - from.x) * (to.y + from.y); };
  double sum = 0;
  for (size_t i = 1; i < ring.size(); ++i) sum += edge(ring[i - 1], ring[i]);
  if (ring.front() != ring.back()) {
    log::Warnf("Ring is not closed, adding first point as last point");
    sum += edge(ring.back(), ring.front());
  }
  return sum < 0;
}

bool RingContains(const Ring& ring, Point p) {
  if (ring.size() < 3) return false;
  bool inside = false;
  // Starting from the last point closes an open ring. In a closed ring this first edge has no
  // length and is never counted.
  Point from = ring.back();
  for (const Point& to : ring) {
    // Counts the edges to the right of the point. An edge holds one of its ends and not the other,
    // so a ray through a vertex is not counted twice by edges that pass on upwards. Level edges
    // fail this first test, which also keeps the division below from having a zero divisor.
    if ((p.y < from.y) != (p.y < to.y) &&
        p.x < from.x + (to.x - from.x) * (p.y - from.y) / (to.y - from.y)) {
      inside = !inside;
    }
    from = to;
  }
  return inside;
}

std::array<Point, 4> Corners(const Extent& e) {
  return {{{e.Xmin, e.Ymin}, {e.Xmin, e.Ymax}, {e.Xmax, e.Ymax}, {e.Xmax, e.Ymin}}};
}

// The Cohen-Sutherland code: one bit for each side of the extent that the point lies beyond.
int Outcode(const Extent& e, double x, double y) {
  return (x < e.Xmin ? 1 : x > e.Xmax ? 2 : 0) | (y < e.Ymin ? 4 : y > e.Ymax ? 8 : 0);
}

// Exact: what the coarse test lets through misses the extent only when all four corners lie
// strictly on one side of the segment's line.
bool SegmentTouches(const Extent& extent, Point a, Point b) {
  // Needed for the exact answer: the corner test below treats the segment as an endless line, so a
  // point in line with an edge but past its end is turned away here.
  if (!LineIntersectsExtent(extent, a.x, a.y, b.x, b.y)) return false;
  bool left = false, right = false;
  for (const Point& corner : Corners(extent)) {
    const double side = (b.x - a.x) * (corner.y - a.y) - (b.y - a.y) * (corner.x - a.x);
    // Zero sets both flags, so touching a corner counts. A segment of no length gives zero for all
    // corners and passes, rightly, as the coarse test has already placed its point within the
    // extent.
    left |= side >= 0;
    right |= side <= 0;
  }
  return left && right;
}

bool RingTouches(const Ring& ring, const Extent& extent) {
  if (ring.empty()) return false;
  Point from = ring.back();
  for (const Point& to : ring) {
    if (SegmentTouches(extent, from, to)) return true;
    from = to;
  }
  // No edge meets the extent, so it lies wholly inside the ring or wholly outside.
  return ring.size() >= kLeastRingWithArea && RingContains(ring, {extent.Xmin, extent.Ymin});
}

}  // namespace

bool IsPathCounterClockWise(const PointList& ring) { return IsCounterClockwise(ToVertices(ring)); }

bool PointIsInRing(const PointGeometry& point, const PointList& ring) {
  return RingContains(ToVertices(ring), {point.X, point.Y});
}

bool PolygonContainsPoint(const PolygonGeometry& polygon, const PointGeometry& point,
                          bool ignore_holes) {
  bool inside = false;
  for (const PointList& positions : polygon.Rings) {
    const Ring ring = ToVertices(positions);
    // A closed triangle has four points, so a ring of three is passed over here although
    // PointIsInRing accepts it.
    if (ring.size() < kLeastRingWithArea || !RingContains(ring, {point.X, point.Y})) continue;
    // A hole decides at once, but an outer ring does not end the loop, because a hole may come
    // later in the list.
    if (!ignore_holes && IsCounterClockwise(ring)) return false;
    inside = true;
  }
  return inside;
}

bool PolygonIntersectsWithExtent(const PolygonGeometry& polygon, const Extent& extent) {
  return std::ranges::any_of(
      polygon.Rings, [&](const PointList& ring) { return RingTouches(ToVertices(ring), extent); });
}

bool LineIntersectsExtent(const Extent& extent, double x1, double y1, double x2, double y2) {
  // A bit in common means that both ends lie beyond the same side. Points on the extent's edge
  // have no bits and so count as within.
  return (Outcode(extent, x1, y1) & Outcode(extent, x2, y2)) == 0;
}

bool ExtentContainsPolyline(const Extent& extent, const PolylineGeometry& polyline) {
  for (const PointList& positions : polyline.Paths) {
    const std::vector<Point> path = ToVertices(positions);
    // A path needs two usable points to have a segment; a single point gives no match even inside
    // the extent.
    for (size_t i = 1; i < path.size(); ++i) {
      const Point a = path[i - 1], b = path[i];
      if (LineIntersectsExtent(extent, a.x, a.y, b.x, b.y)) return true;
    }
  }
  return false;
}

}  // namespace ovra::geometry
