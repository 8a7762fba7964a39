/*
 * Writes shapes, features and feature collections as GeoJSON objects through a JsonWriter.
 * MarshalJSON for a Geometry writes the type and lets ContentWriter nest the lists to the depth of
 * the shape. For the members of a collection, ContentWriter calls MarshalJSON again, so the two
 * recurse into each other.
 */
#include "geo/geometry/geojson.h"

namespace ovra::geometry {
namespace {

// Writes the value of a geometry's "coordinates", or of a collection's "geometries".
struct ContentWriter {
  JsonWriter& writer;

  void operator()(const Point& point) const {
    writer.BeginList();
    // The empty point becomes [], since its NaNs have no form in JSON.
    if (!Geometry(point).IsEmpty()) {
      writer.Double(point.x);
      writer.Double(point.y);
    }
    writer.EndList();
  }
  void operator()(const LineString& line) const { (*this)(line.points); }
  void operator()(const Polygon& polygon) const { (*this)(polygon.rings); }
  void operator()(const MultiPoint& multi) const { (*this)(multi.points); }
  void operator()(const MultiLineString& multi) const { (*this)(multi.lines); }
  void operator()(const MultiPolygon& multi) const { (*this)(multi.polygons); }
  void operator()(const GeometryCollection& collection) const { (*this)(collection.members); }
  // A member is a whole object with its own type, not a bare list of coordinates.
  void operator()(const Geometry& member) const { MarshalJSON(writer, member); }

  // Each level of vector adds one level of brackets. A Ring is a vector of points and lands here
  // too, so a MultiPolygon nests polygons, rings, points and numbers.
  template <typename Part>
  void operator()(const std::vector<Part>& parts) const {
    writer.BeginList();
    for (const Part& part : parts) (*this)(part);
    writer.EndList();
  }
};

// Leaves the object open: the caller adds its own keys and must call EndObject.
void BeginTypedObject(JsonWriter& writer, std::string_view type) {
  writer.BeginObject();
  writer.Key("type");
  writer.Text(type);
}

}  // namespace

void MarshalJSON(JsonWriter& writer, const Geometry& geom) {
  BeginTypedObject(writer, geom.TypeName());
  writer.Key(geom.As<GeometryCollection>() ? "geometries" : "coordinates");
  std::visit(ContentWriter{writer}, geom.shape());
  writer.EndObject();
}

void MarshalJSON(JsonWriter& writer, const GeoJsonFeature& feature) {
  BeginTypedObject(writer, "Feature");
  if (!feature.id.empty()) {
    writer.Key("id");
    writer.Text(feature.id);
  }
  writer.Key("geometry");
  writer.Write(feature.geometry);
  writer.Key("properties");
  writer.Write(feature.properties);
  writer.EndObject();
}

void MarshalJSON(JsonWriter& writer, const GeoJsonFeatureCollection& collection) {
  BeginTypedObject(writer, "FeatureCollection");
  // The order is that of RFC 7946: both minimums, then both maximums.
  if (const auto& box = collection.bbox) {
    writer.Key("bbox");
    writer.Write(std::array{box->min_x, box->min_y, box->max_x, box->max_y});
  }
  writer.Key("features");
  writer.Write(collection.features);
  writer.EndObject();
}

}  // namespace ovra::geometry
