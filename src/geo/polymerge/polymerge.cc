/*
 * Pulls nearby polygon borders together by moving vertices and adding new ones. MergePolygons
 * first drops each ring's repeated closing point, then lets Snapper visit the points in list
 * order, and finally closes the rings again. For each point, Snapper asks every other polygon for
 * its nearest place within the tolerance, settles where the two should meet, and has MoveBorder
 * bend the neighbour to that place. All of this edits one shared list, so later points see earlier
 * changes and the order of the polygons can affect the result.
 */
#include "geo/polymerge/polymerge.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/log/log.h"

namespace ovra::polymerge {
namespace {

using geometry::Distance;

constexpr double kSamePoint = 1e-6;
constexpr size_t kRingsPerProgressLine = 100;

bool HasPoint(const Ring& ring, Point p) {
  return std::ranges::any_of(ring, [p](Point q) {
    return std::abs(p.x - q.x) < kSamePoint && std::abs(p.y - q.y) < kSamePoint;
  });
}

bool EndsMeet(const Ring& ring) { return Distance(ring.front(), ring.back()) < kSamePoint; }

void OpenRings(std::vector<Poly>& polys) {
  for (Poly& poly : polys) {
    for (Ring& ring : poly) {
      // While the rings are open, each corner is stored once, so moving the first vertex cannot
      // leave a stale copy at the end. A ring of a single point is left alone.
      if (ring.size() >= 2 && EndsMeet(ring)) ring.pop_back();
    }
  }
}

void CloseRings(std::vector<Poly>& polys) {
  for (Poly& poly : polys) {
    for (Ring& ring : poly) {
      if (!ring.empty() && !EndsMeet(ring)) ring.push_back(ring.front());
    }
  }
}

Point ClosestPointOnSegment(Point p, Point a, Point b) {
  // A segment without length would make the division below 0 / 0.
  if (a == b) return a;
  const double dx = b.x - a.x, dy = b.y - a.y;
  // The share of the way from `a` to `b`, held between the ends. For p = (10, 5) and an edge from
  // (10.4, 0) to (10.4, 10) it is 50 / 100, which gives (10.4, 5).
  const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0., 1.);
  return {a.x + t * dx, a.y + t * dy};
}

// A place on a neighbour's border: the vertex at `index`, or a point on the edge that starts there.
struct Candidate {
  Ring* ring;
  size_t index;
  Point point;
};

// What the edge that starts at `index` offers `p`. An end within reach goes before the edge itself.
Candidate CandidateOnEdge(Ring& ring, size_t index, Point p, double tolerance) {
  // The last vertex starts the edge that leads back to the first, since an open ring does not
  // repeat it.
  const size_t next = index + 1 == ring.size() ? 0 : index + 1;
  const double to_start = Distance(p, ring[index]), to_end = Distance(p, ring[next]);
  if (to_start <= tolerance || to_end <= tolerance) {
    const size_t nearer = to_start < to_end ? index : next;
    return {&ring, nearer, ring[nearer]};
  }
  return {&ring, index, ClosestPointOnSegment(p, ring[index], ring[next])};
}

std::optional<Candidate> NearestCandidate(Poly& neighbour, Point p, double tolerance) {
  std::optional<Candidate> nearest;
  double best = tolerance;
  for (Ring& ring : neighbour) {
    for (size_t i = 0; i < ring.size(); ++i) {
      const Candidate candidate = CandidateOnEdge(ring, i, p, tolerance);
      const double distance = Distance(p, candidate.point);
      // A place at distance 0 already coincides with `p` and needs no work. This is also why a
      // pair of vertices that has met is not snapped again when the walk comes to the second one.
      if (distance > 0 && distance <= best) {
        best = distance;
        nearest = candidate;
      }
    }
  }
  return nearest;
}

// Makes the neighbour's border pass through `target`, by moving a vertex or adding one.
void MoveBorder(const Candidate& from, Point target) {
  Ring& ring = *from.ring;
  // Finding the candidate's point in the ring tells a vertex, which is moved, from a spot along an
  // edge, where a new vertex goes in right after the edge's start. Nothing is added if the ring
  // already passes through the target, which avoids duplicates.
  if (HasPoint(ring, from.point)) {
    ring[from.index] = target;
  } else if (!HasPoint(ring, target)) {
    ring.insert(ring.begin() + static_cast<ptrdiff_t>(from.index) + 1, target);
  }
}

// One walk over every point of every polygon. The rings are open, and changes show at once.
class Snapper {
 public:
  Snapper(std::vector<Poly>& polys, double tolerance, bool only_once)
      : polys_(polys), tolerance_(tolerance), only_once_(only_once) {}

  void Run() {
    for (size_t i = 0; i < polys_.size(); ++i) {
      for (size_t r = 0; r < polys_[i].size(); ++r) {
        if (r % kRingsPerProgressLine == 0) log::Debugf("Processing polygon %v, ring %v", i, r);
        for (Point& point : polys_[i][r]) {
          if (Snap(point, polys_[i]) && only_once_) return;
        }
      }
    }
  }

 private:
  // Only other polygons gain vertices, so `point` stays valid. Returns whether anything was
  // snapped.
  bool Snap(Point& point, const Poly& owner) {
    const Point p = point;
    std::optional<bool> shared;  // Costly, and most points have no neighbour.
    for (Poly& neighbour : polys_) {
      if (&neighbour == &owner) continue;
      const std::optional<Candidate> c = NearestCandidate(neighbour, p, tolerance_);
      if (!c) continue;
      // The point's own ring counts as one, so two means that another ring has it too. The count
      // must come before `point` is changed, and one answer serves all neighbours.
      if (!shared) shared = CountRingsWith(p) >= 2;
      // For 10 and 10.4 both sides go to 10.2. A shared point keeps its place, as moving it here
      // would tear it from the other ring that holds it.
      if (!*shared) point = {(p.x + c->point.x) / 2, (p.y + c->point.y) / 2};
      MoveBorder(*c, point);
      if (only_once_) break;
    }
    return shared.has_value();
  }

  size_t CountRingsWith(Point p) const {
    size_t count = 0;
    for (const Poly& poly : polys_) {
      for (const Ring& ring : poly) count += HasPoint(ring, p) ? 1 : 0;
    }
    return count;
  }

  std::vector<Poly>& polys_;
  const double tolerance_;
  const bool only_once_;
};

}  // namespace

std::vector<Poly> MergePolygons(std::vector<Poly> polys, double tolerance,
                                bool stop_after_first_snap) {
  OpenRings(polys);
  Snapper(polys, tolerance, stop_after_first_snap).Run();
  CloseRings(polys);
  return polys;
}

std::vector<geometry::PolygonGeometry> MergeCommonPolygons(
    const std::vector<geometry::PolygonGeometry>& polygons, double tolerance) {
  std::vector<Poly> polys;
  for (const geometry::PolygonGeometry& polygon : polygons) {
    Poly& poly = polys.emplace_back();
    for (const geometry::PointList& ring : polygon.Rings)
      poly.push_back(geometry::ToVertices(ring));
  }
  std::vector<geometry::PolygonGeometry> merged;
  for (const Poly& poly : MergePolygons(std::move(polys), tolerance)) {
    geometry::PolygonGeometry& polygon = merged.emplace_back();
    for (const Ring& ring : poly) polygon.Rings.push_back(geometry::ToPointList(ring));
  }
  return merged;
}

}  // namespace ovra::polymerge
