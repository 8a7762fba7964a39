/*
 * Buffers, smooths, thins and joins lines and rings. Buffering cleans a path of repeats, runs
 * OffsetLine once on each side and strings the two results into one ring, with SegmentInfo
 * supplying the directions. Smoothing averages neighbouring vertices and then restores closure and
 * orientation. Thinning picks either evenly spaced vertices or, in SimplifyVisvalingam, those that
 * span enough area. Joining and keying both compare path ends through EndsInTenths, so they agree
 * on which path and which positions count as the ends.
 */
#include "geo/geometry/reshape.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "base/log/log.h"
#include "geo/geometry/containment.h"

namespace ovra::geometry {
namespace {

// One tolerance for two scales: a distance in coordinate units, and a difference or cross product
// of unit vectors.
constexpr double kEpsilon = 1e-10;

Point Moved(Point p, Point direction, double distance) {
  return {p.x + distance * direction.x, p.y + distance * direction.y};
}

// The unit vectors of a segment, which mean something only if it has a length.
struct SegmentInfo {
  SegmentInfo(Point from, Point to) : length(Distance(from, to)) {
    if (!HasLength()) return;
    direction = {(to.x - from.x) / length, (to.y - from.y) / length};
    // The direction turned a quarter counter-clockwise: heading east (1, 0), left is north (0, 1).
    left = {-direction.y, direction.x};
  }
  bool HasLength() const { return length > kEpsilon; }

  double length;
  Point direction;
  Point left;
};

// Where the lines that run `offset` to the left of two segments meet, at their common vertex `p`.
Point MitrePoint(Point p, const SegmentInfo& before, const SegmentInfo& after, double offset) {
  const Point d1 = before.direction, d2 = after.direction;
  const double cross = d1.x * d2.y - d1.y * d2.x;
  if (std::abs(cross) < kEpsilon) {  // The path turns back on itself: the lines never meet.
    // In a full reversal the two left vectors cancel, for example (0, 1) and (0, -1), and the
    // result is `p` itself.
    return Moved(p, {(before.left.x + after.left.x) / 2, (before.left.y + after.left.y) / 2},
                 offset);
  }
  const Point a1 = Moved(p, before.left, offset), a2 = Moved(p, after.left, offset);
  // Walks along the first shifted line to the crossing. For (0, 0), (10, 0), (10, 10) and offset
  // 1, a1 is (10, 1), a2 is (9, 0) and cross is 1, so the step is -1 and the corner lands on (9,
  // 1).
  return Moved(a1, d1, (d2.y * (a2.x - a1.x) - d2.x * (a2.y - a1.y)) / cross);
}

// The path without a vertex that repeats the one before it, as a double click or a GPS fix at rest
// leaves. A segment of no length has no direction, and a corner next to one would get no point.
std::vector<Point> WithoutRepeats(const std::vector<Point>& path) {
  std::vector<Point> kept;
  for (const Point& p : path) {
    // Compared with the last point kept, not the last one seen, so many tiny steps cannot add up
    // to a lost stretch.
    if (kept.empty() || SegmentInfo(kept.back(), p).HasLength()) kept.push_back(p);
  }
  return kept;
}

// The line `offset` to the left of a path of at least two points; to its right when negative.
std::vector<Point> OffsetLine(const std::vector<Point>& path, double offset) {
  std::vector<Point> line;
  SegmentInfo before(path[0], path[1]);
  if (before.HasLength()) line.push_back(Moved(path.front(), before.left, offset));
  for (size_t i = 1; i + 1 < path.size(); ++i) {
    const SegmentInfo after(path[i], path[i + 1]);
    // On a straight run both left vectors agree and the vertex is skipped: it would lie on the
    // line between its neighbours anyway.
    if (before.HasLength() && after.HasLength() && Distance(before.left, after.left) >= kEpsilon) {
      line.push_back(MitrePoint(path[i], before, after, offset));
    }
    before = after;
  }
  if (before.HasLength()) line.push_back(Moved(path.back(), before.left, offset));
  return line;
}

double TriangleArea(Point a, Point b, Point c) {
  const double area = std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
  // Infinity sorts last, so such a vertex outlives those with a finite area.
  return std::isnan(area) ? HUGE_VAL : area;  // NaN would break the ordering of the candidates.
}

// The ends of a polyline's first path, in whole tenths of a unit.
struct Ends {
  Point first;
  Point last;
};

std::optional<Ends> EndsInTenths(const PolylineGeometry& polyline) {
  if (polyline.Paths.empty()) return std::nullopt;
  const PointList& path = polyline.Paths.front();
  const auto first = std::ranges::find_if(path, HasXY);
  // The first test also covers an empty path, so front() is reached only when there is a position.
  // A path that opens with an empty position has no ends, even if later ones are complete.
  if (first == path.end() || path.front().empty()) return std::nullopt;
  const auto last = std::find_if(path.rbegin(), path.rend(), HasXY);
  const auto tenths = [](const Position& p) {
    // Tenths let ends meet despite small differences: 99.98 and 100.02 both become 1000.
    return Point{std::round(10 * p[0]), std::round(10 * p[1])};
  };
  return Ends{tenths(*first), tenths(*last)};
}

// `tail` starts with the point that `head` ends with, and that point is kept once.
PointList Joined(PointList head, const PointList& tail) {
  // The caller must know that `tail` has a complete position, as EndsInTenths establishes;
  // otherwise the + 1 would step past the end.
  head.insert(head.end(), std::ranges::find_if(tail, HasXY) + 1, tail.end());
  return head;
}

}  // namespace

PointList BufferLine(const PointList& path, double distance) {
  const std::vector<Point> vertices = WithoutRepeats(ToVertices(path));
  // Written as a negation so that a NaN distance is refused too.
  if (vertices.size() < 2 || !(distance > 0)) return {};

  Ring ring = OffsetLine(vertices, distance);
  const std::vector<Point> right = OffsetLine(vertices, -distance);
  // Left side forwards, right side backwards: (0, 0) to (10, 0) at distance 1 gives (0, 1), (10,
  // 1), (10, -1), (0, -1), before closing.
  ring.insert(ring.end(), right.rbegin(), right.rend());
  if (!ring.empty() && (std::abs(ring.front().x - ring.back().x) > kEpsilon ||
                        std::abs(ring.front().y - ring.back().y) > kEpsilon)) {
    ring.push_back(ring.front());
  }

  PointList outline = ToPointList(ring);
  if (!IsPathCounterClockWise(outline)) std::ranges::reverse(outline);
  return outline;
}

std::optional<PolygonGeometry> BufferPolyline(const PolylineGeometry& polyline, double distance) {
  PolygonGeometry polygon{.SpatialReference = polyline.SpatialReference};
  for (const PointList& path : polyline.Paths) {
    PointList outline = BufferLine(path, distance);
    // A path too short to buffer is passed over and does not fail the others.
    if (outline.size() >= 3) polygon.Rings.push_back(std::move(outline));
  }
  if (polygon.Rings.empty()) return std::nullopt;
  return polygon;
}

PointList BufferPolygon(const PointList& ring, double distance) {
  const Ring vertices = ToVertices(ring);
  Ring shifted;
  for (size_t i = 0; i < vertices.size(); ++i) {
    // The modulo adds the edge from last to first. In a closed ring that edge has no length and is
    // skipped below.
    const Point from = vertices[i], to = vertices[(i + 1) % vertices.size()];
    const SegmentInfo edge(from, to);
    if (!edge.HasLength()) continue;
    // Each edge moves on its own, so a corner yields two points and no mitre. A positive distance
    // goes left, which is outwards for a clockwise ring.
    shifted.push_back(Moved(from, edge.left, distance));
    shifted.push_back(Moved(to, edge.left, distance));
  }
  return ToPointList(shifted);
}

PointList SmoothRing(const PointList& ring) {
  constexpr size_t kWindow = 5;
  const Ring vertices = ToVertices(ring);
  const size_t n = vertices.size();
  PointList smoothed;
  if (n < kWindow) {
    std::ranges::copy_if(ring, std::back_inserter(smoothed), HasXY);
    return smoothed;
  }
  // One place more than needed, for the closing point that SmoothPolygonRings may append.
  smoothed.reserve(n + 1);
  for (size_t i = 0; i < n; ++i) {
    Point sum;
    for (size_t k = 0; k < kWindow; ++k) {
      // Adding `n` first keeps the unsigned index from wrapping below zero: for i = 0 and k = 0 it
      // is n - 2. Moved with distance 1 serves as plain addition.
      sum = Moved(sum, vertices[(i + n + k - kWindow / 2) % n], 1);
    }
    smoothed.push_back({sum.x / kWindow, sum.y / kWindow});
  }
  return smoothed;
}

PointLists SmoothPolygonRings(const PointLists& rings) {
  PointLists result;
  for (const PointList& ring : rings) {
    // Taken before smoothing, because the direction tells an outline from a hole and must be the
    // same afterwards.
    const bool was_counter_clockwise = IsPathCounterClockWise(ring);
    PointList smoothed = SmoothRing(ring);
    if (!smoothed.empty() &&
        (smoothed.front()[0] != smoothed.back()[0] || smoothed.front()[1] != smoothed.back()[1])) {
      smoothed.push_back(smoothed.front());
    }
    const bool is_counter_clockwise = IsPathCounterClockWise(smoothed);
    log::Debugf("Ring is %v, after smoothing is %v", was_counter_clockwise, is_counter_clockwise);
    if (is_counter_clockwise != was_counter_clockwise) std::ranges::reverse(smoothed);
    result.push_back(std::move(smoothed));
  }
  return result;
}

Ring DownsampleRing(const Ring& ring, int64_t max_points) {
  // A limit of 0 or less means no limit. An empty ring also returns here, so front() and back()
  // below have a point to read.
  if (max_points <= 0 || std::cmp_greater_equal(max_points, ring.size())) return ring;
  const bool closed = ring.front() == ring.back();
  const size_t distinct = ring.size() - (closed ? 1 : 0);
  const size_t kept = static_cast<size_t>(max_points) - (closed ? 1 : 0);
  // With one point to keep, the spacing below would divide by zero.
  if (kept <= 1) return {ring.front()};

  Ring thinned;
  // A closed ring of 9 points with a limit of 5 has 8 distinct ones and keeps 4, at indexes 0, 2,
  // 4 and 7; the closing point makes 5.
  for (size_t j = 0; j < kept; ++j) thinned.push_back(ring[j * (distinct - 1) / (kept - 1)]);
  if (closed && thinned.front() != thinned.back()) thinned.push_back(thinned.front());
  return thinned;
}

std::vector<size_t> SimplifyVisvalingam(std::span<const Point> line, double threshold) {
  struct Vertex {
    size_t previous;
    size_t next;
    double area;
  };
  const size_t n = line.size();
  std::vector<Vertex> vertices(n);
  for (size_t i = 0; i < n; ++i) vertices[i] = {.previous = i - 1, .next = i + 1, .area = 0};

  // Ordered by area, then index. A set allows an entry to be taken out again when a neighbour's
  // removal changes its area.
  std::set<std::pair<double, size_t>> by_area;
  const auto rank = [&](size_t i, double least_area) {
    // The ends never become candidates, so they are always kept, and the wrapped `previous` of
    // vertex 0 is never read.
    if (i == 0 || i == n - 1) return;
    Vertex& v = vertices[i];
    // Must come before the area changes, since the old area is part of the entry's key.
    by_area.erase({v.area, i});
    // A neighbour never ranks below the vertex just dropped, so areas leave the set in ascending
    // order.
    v.area = std::max(least_area, TriangleArea(line[v.previous], line[i], line[v.next]));
    by_area.insert({v.area, i});
  };
  for (size_t i = 0; i < n; ++i) rank(i, 0);

  while (!by_area.empty() && by_area.begin()->first <= threshold) {
    const Vertex dropped = vertices[by_area.begin()->second];
    by_area.erase(by_area.begin());
    vertices[dropped.previous].next = dropped.next;
    vertices[dropped.next].previous = dropped.previous;
    rank(dropped.previous, dropped.area);
    rank(dropped.next, dropped.area);
  }

  std::vector<size_t> kept;
  // Follows the links past dropped vertices: (0, 0), (1, 0), (2, 0), (2, 5) with threshold 0 gives
  // 0, 2, 3.
  for (size_t i = 0; i < n; i = vertices[i].next) kept.push_back(i);
  return kept;
}

uint64_t PolylineKey(const PolylineGeometry& polyline, bool first) {
  const std::optional<Ends> ends = EndsInTenths(polyline);
  if (!ends) return 0;
  // Negative values and NaN become 0, and the cap stays below 2^64 so that the conversion is
  // defined.
  const auto whole = [](double v) { return v > 0 ? static_cast<uint64_t>(std::min(v, 1e19)) : 0; };
  const Point end = first ? ends->first : ends->last;
  // The y part stays apart from x while it is below 10^9 tenths: (500000, 6651411.2) gives
  // 5000000066514112.
  return whole(end.x) * 1'000'000'000 + whole(end.y);
}

bool PolylineConsecutiveJoin(PolylineGeometry& target, const PolylineGeometry& piece) {
  // Not by PolylineKey: western Norway has negative eastings, which the key cannot tell apart.
  const std::optional<Ends> target_ends = EndsInTenths(target);
  const std::optional<Ends> piece_ends = EndsInTenths(piece);
  if (!target_ends || !piece_ends) return false;

  PointList& path = target.Paths.front();
  // Pieces are never turned round, so two equal first points do not join. If both ends fit, the
  // piece goes in front.
  if (target_ends->first == piece_ends->last) {
    path = Joined(piece.Paths.front(), path);
  } else if (target_ends->last == piece_ends->first) {
    path = Joined(path, piece.Paths.front());
  } else {
    return false;
  }
  return true;
}

}  // namespace ovra::geometry
