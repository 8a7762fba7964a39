/*
 * Measures and compares shapes: vertex counts, bounds, equality, areas, lengths and centroids.
 * RunWalker takes any shape apart into runs of consecutive vertices, and counting, bounds, Equals
 * and the centroid of lines are small visitors on top of it. Areas, perimeters and the centroid of
 * polygons loop over the rings themselves, because there the winding or the position of a ring
 * matters. Nothing is validated, so the code has to cope with empty parts and with NaN
 * coordinates.
 */
#include "geo/geometry/geometry.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/log/log.h"

namespace ovra::geometry {
namespace {

using Vertices = std::span<const Point>;

// NaN is not equal to itself, so comparing with Point::Empty() would always be false. A point with
// just one NaN is not empty and counts as a vertex.
bool IsEmptyPoint(Point p) { return std::isnan(p.x) && std::isnan(p.y); }

// Hands every run of vertices of a shape (a point, a line or a ring) to `visit`, in order.
template <typename Visit>
struct RunWalker {
  // Called from const methods, so a visitor must keep its state in variables captured by
  // reference; a mutable lambda would not compile.
  Visit visit;

  void operator()(const Point& point) const {
    // The empty point gives no run at all, whereas an empty line or ring gives a run of length 0,
    // which visitors must accept.
    if (!IsEmptyPoint(point)) visit(Vertices(&point, 1));
  }
  void operator()(const Ring& ring) const { visit(Vertices(ring)); }
  void operator()(const LineString& line) const { visit(Vertices(line.points)); }
  void operator()(const Polygon& polygon) const { Each(polygon.rings); }
  // Each point is a run of its own, so no segment is ever seen between two of them.
  void operator()(const MultiPoint& multi) const { Each(multi.points); }
  void operator()(const MultiLineString& multi) const { Each(multi.lines); }
  void operator()(const MultiPolygon& multi) const { Each(multi.polygons); }
  void operator()(const GeometryCollection& collection) const { Each(collection.members); }
  void operator()(const Geometry& geom) const { std::visit(*this, geom.shape()); }

  template <typename Part>
  void Each(const std::vector<Part>& parts) const {
    for (const Part& part : parts) (*this)(part);
  }
};

template <typename Shape, typename Visit>
void ForEachRun(const Shape& shape, Visit visit) {
  RunWalker<Visit>{visit}(shape);
}

size_t CountVertices(const Geometry& geom) {
  size_t count = 0;
  ForEachRun(geom, [&](Vertices run) { count += run.size(); });
  return count;
}

// Adds (x1 + x2) * (y2 - y1) for each edge, which is positive in total for a counter-clockwise
// ring. The unit square from (0, 0) gets 0 + 2 + 0 + 0 = 2. The ring must be closed, as no edge is
// added from the last vertex to the first.
double TwiceArea(const Ring& ring) {
  double sum = 0;
  for (size_t i = 1; i < ring.size(); ++i) {
    sum += (ring[i].x + ring[i - 1].x) * (ring[i].y - ring[i - 1].y);
  }
  return sum;
}

// Sums weighted positions to find their mean.
struct Moments {
  double x = 0;
  double y = 0;
  double weight = 0;

  void Add(Point p, double w) {
    x += w * p.x;
    y += w * p.y;
    weight += w;
  }
  // The weight must not be 0; callers test it first.
  Point Mean() const { return {x / weight, y / weight}; }
};

// Weights the midpoint of each segment by its length. The path (0, 0), (4, 0), (0, 0) has the
// midpoint (2, 0) twice with weight 4, so the mean is (2, 0). Segments stay within a run, so the
// gap between two lines weighs nothing.
template <typename Shape>
std::optional<Point> LineCentroid(const Shape& shape) {
  Moments moments;
  std::optional<Point> first;
  ForEachRun(shape, [&](Vertices run) {
    if (!first && !run.empty()) first = run.front();
    for (size_t i = 1; i < run.size(); ++i) {
      const Point a = run[i - 1], b = run[i];
      moments.Add({(a.x + b.x) / 2, (a.y + b.y) / 2}, Distance(a, b));
    }
  });
  // Without any length the mean would be 0 / 0, so the first vertex stands in, or nothing if there
  // is none.
  return moments.weight == 0 ? first : moments.Mean();
}

// The ring as a fan of triangles from its first vertex. Working relative to that vertex keeps the
// products small, where UTM coordinates would cost a small ring most of its digits.
void AddRingArea(const Ring& ring, bool is_hole, Moments& total) {
  Moments fan;
  for (size_t i = 2; i < ring.size(); ++i) {
    const Point a{ring[i - 1].x - ring[0].x, ring[i - 1].y - ring[0].y};
    const Point b{ring[i].x - ring[0].x, ring[i].y - ring[0].y};
    // With one corner at the origin, a + b is three times the triangle's centroid and the cross
    // product is twice its signed area. A square of side 4 gives (8, 4) and (4, 8), each with
    // weight 16: the mean is (6, 6), and a third of it is the centre (2, 2). The closing vertex
    // only adds a triangle of weight 0.
    fan.Add({a.x + b.x, a.y + b.y}, a.x * b.y - b.x * a.y);
  }
  // A ring without area has no mean and would bring NaN into the total.
  if (fan.weight == 0) return;
  const Point thrice_offset = fan.Mean();
  // The mean is the same for either winding, as sums and weight change sign together. Only the
  // weight needs its sign set, by the role of the ring.
  total.Add({ring[0].x + thrice_offset.x / 3, ring[0].y + thrice_offset.y / 3},
            is_hole ? -std::abs(fan.weight) : std::abs(fan.weight));
}

double PathLength(const std::vector<Point>& path) {
  double length = 0;
  for (size_t i = 1; i < path.size(); ++i) length += Distance(path[i - 1], path[i]);
  return length;
}

double Perimeter(const Polygon& polygon) {
  double length = 0;
  for (const Ring& ring : polygon.rings) length += PathLength(ring);
  return length;
}

}  // namespace

// Defined here because the header declares it while Geometry is still incomplete.
bool GeometryCollection::operator==(const GeometryCollection&) const = default;

// The axes are tested apart: (NaN, 2) still widens y, but the box stays empty until a finite x
// comes along.
void Bounds::Extend(Point point) {
  if (std::isfinite(point.x)) {
    min_x = std::min(min_x, point.x);
    max_x = std::max(max_x, point.x);
  }
  if (std::isfinite(point.y)) {
    min_y = std::min(min_y, point.y);
    max_y = std::max(max_y, point.y);
  }
}

// An empty box that was never extended needs no test: its infinities lose every min and max.
void Bounds::Extend(const Bounds& other) {
  min_x = std::min(min_x, other.min_x);
  min_y = std::min(min_y, other.min_y);
  max_x = std::max(max_x, other.max_x);
  max_y = std::max(max_y, other.max_y);
}

// The test for emptiness is needed, as an inverted box can pass the comparisons: x from 3 to 2
// would seem to meet x from 0 to 10.
bool Bounds::Overlaps(const Bounds& other) const {
  return !IsEmpty() && !other.IsEmpty() && min_x <= other.max_x && other.min_x <= max_x &&
         min_y <= other.max_y && other.min_y <= max_y;
}

// For a box never extended this is infinity minus infinity, so the result is the point without
// coordinates.
Point Bounds::Center() const {
  return {min_x + 0.5 * (max_x - min_x), min_y + 0.5 * (max_y - min_y)};
}

std::string_view Geometry::TypeName() const {
  // Indexed by the variant, so the order must be that of Geometry::Shape.
  static constexpr std::string_view kNames[] = {
      "Point",           "LineString",   "Polygon",           "MultiPoint",
      "MultiLineString", "MultiPolygon", "GeometryCollection"};
  return kNames[shape_.index()];
}

bool Geometry::IsEmpty() const { return CountVertices(*this) == 0; }

std::vector<Point> Geometry::Vertices() const {
  std::vector<Point> all;
  ForEachRun(*this, [&](auto run) { all.insert(all.end(), run.begin(), run.end()); });
  return all;
}

Bounds Geometry::GetBounds() const {
  Bounds bounds;
  ForEachRun(*this, [&](auto run) {
    for (const Point& point : run) bounds.Extend(point);
  });
  return bounds;
}

std::string Geometry::String() const {
  return std::string(TypeName()) + "(" + std::to_string(CountVertices(*this)) + " vertices)";
}

bool Equals(const Geometry* a, const Geometry* b) {
  // The lengths of the lines and rings: a line broken in two has a gap where one line has a
  // segment, through the same vertices.
  const auto runs = [](const Geometry* geom) {
    std::vector<size_t> lengths;
    if (geom != nullptr) {
      ForEachRun(*geom, [&](Vertices run) {
        // Empty lines and rings are left out, so that they make no difference to the result.
        if (!run.empty()) lengths.push_back(run.size());
      });
    }
    return lengths;
  };
  const auto vertices = [](const Geometry* geom) { return geom ? geom->Vertices() : Ring(); };
  // Two separate points have runs {1, 1} and the line through them {2}, so they differ despite
  // equal vertices. A vertex with a NaN is unequal even to itself.
  return vertices(a) == vertices(b) && runs(a) == runs(b);
}

double Area(const Polygon& polygon) {
  double twice = 0;
  for (const Ring& ring : polygon.rings) twice += TwiceArea(ring);
  return twice / 2;
}

double Area(const MultiPolygon& polygons) {
  double area = 0;
  for (const Polygon& polygon : polygons.polygons) area += Area(polygon);
  return area;
}

double AreaFromGeomT(const Geometry& geom) {
  if (const auto* polygon = geom.As<Polygon>()) return Area(*polygon);
  if (const auto* polygons = geom.As<MultiPolygon>()) return Area(*polygons);
  return 0;
}

// Whether a measure of a shape goes into a sum; `measure` names it in the warning if not.
static bool Countable(double value, std::string_view measure, std::string_view what) {
  // Infinity is turned away as well as NaN, since either would swallow the rest of the sum.
  if (std::isfinite(value)) return true;
  log::Warnf("Unable to count the %s of a %s: %v", measure, what, value);
  return false;
}

bool CountableArea(double area, std::string_view what) { return Countable(area, "area", what); }

bool CountableLength(double length, std::string_view what) {
  return Countable(length, "length", what);
}

double Distance(Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

double Length(const LineString& line) { return PathLength(line.points); }

double Length(const MultiLineString& lines) {
  double length = 0;
  for (const LineString& line : lines.lines) length += Length(line);
  return length;
}

double LengthFromGeomT(const Geometry& geom) {
  if (const auto* line = geom.As<LineString>()) return Length(*line);
  if (const auto* lines = geom.As<MultiLineString>()) return Length(*lines);
  if (const auto* polygon = geom.As<Polygon>()) return Perimeter(*polygon);
  // Points and collections end up with this 0; the members of a collection are not looked into.
  double length = 0;
  if (const auto* multi = geom.As<MultiPolygon>()) {
    for (const Polygon& polygon : multi->polygons) length += Perimeter(polygon);
  }
  return length;
}

std::optional<Point> Centroid(const MultiLineString& lines) { return LineCentroid(lines); }

std::optional<Point> Centroid(const MultiPolygon& polygons) {
  Moments moments;
  for (const Polygon& polygon : polygons.polygons) {
    for (size_t i = 0; i < polygon.rings.size(); ++i) AddRingArea(polygon.rings[i], i > 0, moments);
  }
  // The weight is also 0 when the holes take away exactly what the outlines add.
  return moments.weight == 0 ? LineCentroid(polygons) : moments.Mean();
}

}  // namespace ovra::geometry
