// Geometry, the two-dimensional shapes that WKB and GeoJSON hold, with bounds, area and centroid.
//
// Shapes are plain values and are never validated. In particular a stored polygon is a MultiPolygon
// in which every ring, holes too, is a polygon of its own, and only the winding tells a hole from
// an outline. Where a geometry may be absent it is a std::optional or a null pointer.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ovra::geometry {

// A point, and a vertex of the other shapes.
struct Point {
  double x = 0;
  double y = 0;

  // The point without coordinates, which WKB writes as two NaNs.
  static constexpr Point Empty() {
    return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  }
  bool operator==(const Point&) const = default;
};

// The vertices of a ring; a closed one repeats its first at the end.
using Ring = std::vector<Point>;

struct LineString {
  std::vector<Point> points;
  bool operator==(const LineString&) const = default;
};

struct Polygon {
  std::vector<Ring> rings;  // the outline, then its holes
  bool operator==(const Polygon&) const = default;
};

struct MultiPoint {
  std::vector<Point> points;
  bool operator==(const MultiPoint&) const = default;
};

struct MultiLineString {
  std::vector<LineString> lines;
  bool operator==(const MultiLineString&) const = default;
};

struct MultiPolygon {
  std::vector<Polygon> polygons;
  bool operator==(const MultiPolygon&) const = default;
};

class Geometry;

struct GeometryCollection {
  std::vector<Geometry> members;
  bool operator==(const GeometryCollection&) const;
};

// An axis-parallel box. It starts empty and grows to hold what it is extended by.
struct Bounds {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();

  bool IsEmpty() const { return max_x < min_x || max_y < min_y; }
  void Extend(Point point);  // a coordinate that is not finite changes nothing
  void Extend(const Bounds& other);
  // Whether the boxes meet on both axes; touching edges count. An empty box meets nothing.
  bool Overlaps(const Bounds& other) const;
  Point Center() const;
  bool operator==(const Bounds&) const = default;
};

// Any one of the shapes, each of which converts to it (move a large one in); at first the empty
// point.
class Geometry {
 public:
  // In the order of the WKB type codes 1 to 7.
  using Shape = std::variant<Point, LineString, Polygon, MultiPoint, MultiLineString, MultiPolygon,
                             GeometryCollection>;

  Geometry() : shape_(Point::Empty()) {}
  Geometry(Point shape) : shape_(shape) {}
  Geometry(LineString shape) : shape_(std::move(shape)) {}
  Geometry(Polygon shape) : shape_(std::move(shape)) {}
  Geometry(MultiPoint shape) : shape_(std::move(shape)) {}
  Geometry(MultiLineString shape) : shape_(std::move(shape)) {}
  Geometry(MultiPolygon shape) : shape_(std::move(shape)) {}
  Geometry(GeometryCollection shape) : shape_(std::move(shape)) {}

  // The shape if it is a T, else null: `if (const auto* point = geom.As<Point>())`.
  template <typename T>
  const T* As() const {
    return std::get_if<T>(&shape_);
  }
  template <typename T>
  T* As() {
    return std::get_if<T>(&shape_);
  }
  const Shape& shape() const { return shape_; }

  // "Point", "MultiPolygon" and so on, as GeoJSON names the kinds.
  std::string_view TypeName() const;
  // Whether there is no vertex at all.
  bool IsEmpty() const;
  // Every vertex, in stored order.
  std::vector<Point> Vertices() const;
  Bounds GetBounds() const;
  // The kind and the number of vertices, for messages.
  std::string String() const;

  // The same kind, parts and coordinates. See Equals for the looser test of stored geometries.
  bool operator==(const Geometry&) const = default;

 private:
  Shape shape_;
};

// Whether two geometries have exactly the same vertices in the same order, in lines and rings of
// the same lengths, whatever their kinds and however the rings are grouped into polygons. An absent
// geometry equals an empty one.
bool Equals(const Geometry* a, const Geometry* b);

// The signed planar area: counter-clockwise rings count positive and clockwise ones negative.
double Area(const Polygon& polygon);
double Area(const MultiPolygon& polygons);
// The same for a geometry; 0 for the other kinds.
double AreaFromGeomT(const Geometry& geom);
// Whether an area goes into a sum. One that is no number, as of a shape with a coordinate that is
// none, is left out with a warning that names `what` it is the area of, so that the others still
// add up.
bool CountableArea(double area, std::string_view what);
// The same for a length.
bool CountableLength(double length, std::string_view what);

double Distance(Point a, Point b);
double Length(const LineString& line);
double Length(const MultiLineString& lines);
// The length of all lines, or of all rings with the holes; 0 for the other kinds.
double LengthFromGeomT(const Geometry& geom);

// The mean of the segments' midpoints, weighted by length. Lines of no length have their first
// vertex as centroid; none when there is no vertex.
std::optional<Point> Centroid(const MultiLineString& lines);
// The centre of mass, where each polygon's first ring adds its area and its other rings take theirs
// away, whichever way they wind. Polygons of no area have the centroid of their rings as lines.
std::optional<Point> Centroid(const MultiPolygon& polygons);

}  // namespace ovra::geometry
