/*
 * Converts geometries between ArcGIS records and the types that are written as WKB. On the way in,
 * AgsJsonToGeomBytes parses the JSON, picks the type by the keys present and adds the WKB and the
 * area. On the way out, the public functions share ToPosition, ToPolyline and ToPolygon, which can
 * also project from EPSG:25833 to EPSG:4326. Polygon rings are reversed in both directions,
 * because ArcGIS winds outer rings clockwise and the other side winds them counter-clockwise.
 */
#include "geo/geometry/encoding.h"

#include <algorithm>
#include <span>
#include <utility>

#include "base/error/kinds.h"
#include "base/value/json.h"
#include "geo/geometry/wkb.h"
#include "geo/reproj/reproj.h"

namespace ovra::geometry {
namespace {

// Counts points before a ring is closed, so an open triangle is enough.
constexpr size_t kLeastRingSize = 3;
constexpr size_t kLeastPathSize = 2;

template <typename Record>
Result<Record> Read(const JsonNode& node) {
  Record record;
  RETURN_IF_ERROR(ReadJson(node, record));
  return record;
}

Result<Geometry> ParseAgsGeometry(std::string_view json) {
  ASSIGN_OR_RETURN(const JsonDocument document, JsonDocument::Parse(json));
  const JsonNode root = document.root();
  // A null root passes this check, while an array, a number or a string is refused with a message
  // about the kind.
  if (root.kind() != JsonKind::kObject && !root.IsNull()) return root.Mismatch("a geometry");
  // The first key found decides, in the order rings, paths, x. An empty "rings" list is therefore
  // a polygon and fails later for having no valid ring, not as an unknown type.
  if (root.Find("rings")) {
    ASSIGN_OR_RETURN(const auto polygon, Read<PolygonGeometry>(root));
    return NewGeomMultiPolygonFromAgsPolygon(polygon);
  }
  if (root.Find("paths")) {
    ASSIGN_OR_RETURN(const auto polyline, Read<PolylineGeometry>(root));
    return NewGeomMultiLineStringFromAgsPolyline(polyline);
  }
  if (const std::optional<JsonNode> x = root.Find("x")) {
    // ArcGIS writes an empty point with null coordinates, which reading would take for 0.
    const std::optional<JsonNode> y = root.Find("y");
    // A null in either coordinate makes the point empty. Without this check {"x": null, "y": null}
    // would become a point at (0, 0).
    if (x->IsNull() || (y && y->IsNull())) return NewEmptyResult("empty geometry");
    ASSIGN_OR_RETURN(const auto point, Read<PointGeometry>(root));
    return Point{point.X, point.Y};
  }
  return Errorf("unknown geometry type for '%v'", json);
}

Position ToPosition(Point vertex, bool to_4326) {
  if (!to_4326) return {vertex.x, vertex.y};
  // The projection gives longitude first, which matches x before y in ArcGIS positions.
  const auto [lon, lat] = reproj::Project25833To4326(vertex.x, vertex.y);
  return {lon, lat};
}

PointList ToPositions(const std::vector<Point>& vertices, bool to_4326) {
  PointList positions;
  positions.reserve(vertices.size());
  for (const Point& vertex : vertices) positions.push_back(ToPosition(vertex, to_4326));
  return positions;
}

SpatialReference ReferenceFor(bool in_4326) { return {.Wkid = in_4326 ? kWkid4326 : kWkid25833}; }

PolylineGeometry ToPolyline(std::span<const LineString> lines, bool to_4326) {
  PolylineGeometry polyline;
  for (const LineString& line : lines) {
    // A line of fewer than two points cannot be drawn and is left out, so the result may have no
    // paths at all.
    if (line.points.size() < kLeastPathSize) continue;
    polyline.Paths.push_back(ToPositions(line.points, to_4326));
  }
  // A result without paths is marked as EPSG:25833 even when EPSG:4326 was asked for. ToPolygon
  // does the same when it has no rings.
  polyline.SpatialReference = ReferenceFor(to_4326 && !polyline.Paths.empty());
  return polyline;
}

// Puts the rings of all polygons into one flat list. ArcGIS has no grouping of holes under
// outlines, so the winding is what tells them apart.
PolygonGeometry ToPolygon(std::span<const Polygon> polygons, bool to_4326) {
  PolygonGeometry result;
  for (const Polygon& polygon : polygons) {
    for (const Ring& ring : polygon.rings) {
      if (ring.size() < kLeastRingSize) continue;
      // Reverses the ring in place after it has been added, which turns a counter-clockwise
      // outline clockwise and a clockwise hole counter-clockwise.
      std::ranges::reverse(result.Rings.emplace_back(ToPositions(ring, to_4326)));
    }
  }
  result.SpatialReference = ReferenceFor(to_4326 && !result.Rings.empty());
  return result;
}

AnyGeometry ToAny(PolylineGeometry polyline) {
  return {.Paths = std::move(polyline.Paths), .SpatialReference = polyline.SpatialReference};
}

AnyGeometry ToAny(PolygonGeometry polygon) {
  return {.Rings = std::move(polygon.Rings), .SpatialReference = polygon.SpatialReference};
}

}  // namespace

Result<EncodedGeometry> AgsJsonToGeomBytes(std::string_view json) {
  // Empty text gives the empty result, as a point with null coordinates does, so callers can tell
  // it from JSON that cannot be parsed.
  if (json.empty()) return NewEmptyResult("empty geometry");
  ASSIGN_OR_RETURN(Geometry geom, ParseAgsGeometry(json));
  // The WKB and the area are worked out before `geom` is moved into the result; after the move
  // there would be nothing left to read.
  std::string wkb = MarshalWkb(geom);
  const double area = AreaFromGeomT(geom);
  return EncodedGeometry{.geom = std::move(geom), .wkb = std::move(wkb), .area = area};
}

// Each ring that is kept becomes a polygon with that single ring. Rings with fewer than three
// usable points are dropped, and it is an error if none remains.
Result<MultiPolygon> NewGeomMultiPolygonFromAgsPolygon(const PolygonGeometry& polygon) {
  MultiPolygon result;
  for (const PointList& positions : polygon.Rings) {
    Ring ring = ToVertices(positions);
    if (ring.size() < kLeastRingSize) continue;
    std::ranges::reverse(ring);
    // Closes the ring after reversing it: (0, 0), (0, 9), (9, 0) becomes (9, 0), (0, 9), (0, 0),
    // (9, 0). A ring that was closed already stays so when reversed.
    if (ring.front() != ring.back()) ring.push_back(ring.front());
    result.polygons.emplace_back().rings.push_back(std::move(ring));
  }
  if (result.polygons.empty()) {
    return Errorf("no valid rings in polygon geometry after filtering null values");
  }
  return result;
}

Result<MultiLineString> NewGeomMultiLineStringFromAgsPolyline(const PolylineGeometry& polyline) {
  MultiLineString result;
  for (const PointList& positions : polyline.Paths) {
    LineString line{ToVertices(positions)};
    // Only paths with no usable point are dropped. A path of one point is kept here, whereas
    // ToPolyline asks for two.
    if (!line.points.empty()) result.lines.push_back(std::move(line));
  }
  if (result.lines.empty()) {
    return Errorf("no valid paths in polyline geometry after filtering null values");
  }
  return result;
}

Bounds ExtentBounds(const Extent& extent) {
  return {.min_x = extent.Xmin, .min_y = extent.Ymin, .max_x = extent.Xmax, .max_y = extent.Ymax};
}

// Accepts a point, a multi-line and a multi-polygon, the types that ParseAgsGeometry produces. A
// single LineString or Polygon is an error here, although NewAgsAnyFromGeomT takes both.
Result<std::string> GeomToAgsJson(const Geometry& geom, bool to_4326) {
  if (const auto* point = geom.As<Point>()) return ToJson(NewAgsPointFromGeom(*point, to_4326));
  if (const auto* multi = geom.As<MultiLineString>()) {
    return ToJson(ToPolyline(multi->lines, to_4326));
  }
  if (const auto* multi = geom.As<MultiPolygon>()) {
    return ToJson(ToPolygon(multi->polygons, to_4326));
  }
  return Errorf("unknown geometry type %v", geom);
}

Result<AnyGeometry> NewAgsAnyFromGeomT(const Geometry& geom, bool to_4326) {
  if (const auto* point = geom.As<Point>()) {
    // An empty point has no coordinates to copy, so it is refused. Empty lines and polygons pass
    // and give a record without paths or rings.
    if (geom.IsEmpty()) return Errorf("point without coordinates");
    const PointGeometry ags = NewAgsPointFromGeom(*point, to_4326);
    return AnyGeometry{.X = ags.X, .Y = ags.Y, .SpatialReference = ags.SpatialReference};
  }
  // The pointer and the length 1 form a span over the single line, so it takes the same path as a
  // multi-line without being copied.
  if (const auto* line = geom.As<LineString>()) return ToAny(ToPolyline({line, 1}, to_4326));
  if (const auto* multi = geom.As<MultiLineString>()) {
    return ToAny(ToPolyline(multi->lines, to_4326));
  }
  if (const auto* polygon = geom.As<Polygon>()) return ToAny(ToPolygon({polygon, 1}, to_4326));
  if (const auto* multi = geom.As<MultiPolygon>()) {
    return ToAny(ToPolygon(multi->polygons, to_4326));
  }
  return Errorf("unknown geometry type %v", geom);
}

PointGeometry NewAgsPointFromGeom(Point point, bool to_4326) {
  const Position position = ToPosition(point, to_4326);
  // The reference follows the flag directly, as a point has no empty case like that of lines and
  // polygons.
  return {.X = position[0], .Y = position[1], .SpatialReference = ReferenceFor(to_4326)};
}

PolylineGeometry NewAgsPolylineFromGeomLineString(const LineString& line, bool to_4326) {
  return ToPolyline({&line, 1}, to_4326);
}

PolylineGeometry NewAgsPolylineFromGeomMultiLineString(const MultiLineString& lines, bool to_4326) {
  return ToPolyline(lines.lines, to_4326);
}

PolygonGeometry NewAgsPolygonFromGeomPolygon(const Polygon& polygon, bool to_4326) {
  return ToPolygon({&polygon, 1}, to_4326);
}

// With several polygons, their rings follow one another in the result and the borders between
// polygons are not kept.
PolygonGeometry NewAgsPolygonGeometryFromMultiGeom(const MultiPolygon& polygons, bool to_4326) {
  return ToPolygon(polygons.polygons, to_4326);
}

}  // namespace ovra::geometry
