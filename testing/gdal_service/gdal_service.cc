/*
 * Packs GeoJSON into a ZIP archive and turns such an archive back into ArcGIS features. ToShape
 * stores the request's body unchanged; ToEsri picks the GeoJSON entry and passes it to
 * ToEsriFeatures, where the Read functions build geometries from nested coordinate lists for the
 * geometry library to convert. The handlers keep nothing between requests, so the archive carries
 * all that the way back needs. Errors travel up as a Result, and ToEsri answers them with a 400.
 */
#include "testing/gdal_service/gdal_service.h"

#include <optional>
#include <utility>
#include <vector>

#include "base/archive/zip.h"
#include "base/value/json.h"
#include "geo/geometry/encoding.h"
#include "geo/geometry/geojson.h"
#include "model/agsfeature/feature.h"

namespace ovra::standin {
namespace {

using geometry::Point;
using geometry::Ring;

// Numbers after the second, such as a height, are ignored: [10, 20, 5] gives the point (10, 20).
Result<Point> ReadPoint(const Value& json) {
  const ValueList* numbers = json.IfList();
  if (numbers == nullptr || numbers->size() < 2) return Errorf("a position needs x and y");
  const std::optional<double> x = (*numbers)[0].Number(), y = (*numbers)[1].Number();
  if (!x || !y) return Errorf("a position holds numbers");
  return Point{*x, *y};
}

// Reads the lines of a MultiLineString as well as the rings of polygons. One bad position fails
// the whole list, while an empty list gives an empty Ring. Whether a ring is closed is not checked
// here.
Result<Ring> ReadPoints(const Value& json) {
  const ValueList* list = json.IfList();
  if (list == nullptr) return Errorf("expected a list of positions");
  Ring points;
  for (const Value& position : *list) {
    ASSIGN_OR_RETURN(const Point point, ReadPoint(position));
    points.push_back(point);
  }
  return points;
}

// One level deeper than ReadPoints: a polygon is a list of rings, and each ring is a list of
// positions.
Result<std::vector<Ring>> ReadRings(const Value& json) {
  const ValueList* list = json.IfList();
  if (list == nullptr) return Errorf("expected a list of rings");
  std::vector<Ring> rings;
  for (const Value& ring : *list) {
    ASSIGN_OR_RETURN(Ring points, ReadPoints(ring));
    rings.push_back(std::move(points));
  }
  return rings;
}

// The kinds that the library sends: points, multi-line strings and multipolygons.
Result<geometry::Geometry> ReadGeometry(const Value& json) {
  const Value* type = json.Find("type");
  const Value* coordinates = json.Find("coordinates");
  if (type == nullptr || type->IfText() == nullptr || coordinates == nullptr) {
    return Errorf("a geometry needs a type and coordinates");
  }
  const std::string& kind = type->AsText();
  // A position that cannot be read, such as the empty list, becomes the empty point here. In the
  // other kinds it is an error.
  if (kind == "Point") return geometry::Geometry(ReadPoint(*coordinates).value_or(Point::Empty()));
  const ValueList* parts = coordinates->IfList();
  if (parts == nullptr) return Errorf("coordinates of a %v are a list", kind);
  if (kind == "MultiLineString") {
    geometry::MultiLineString lines;
    for (const Value& part : *parts) {
      ASSIGN_OR_RETURN(Ring points, ReadPoints(part));
      lines.lines.push_back({std::move(points)});
    }
    return geometry::Geometry(std::move(lines));
  }
  if (kind == "MultiPolygon") {
    geometry::MultiPolygon polygons;
    for (const Value& part : *parts) {
      ASSIGN_OR_RETURN(std::vector<Ring> rings, ReadRings(part));
      polygons.polygons.push_back({std::move(rings)});
    }
    return geometry::Geometry(std::move(polygons));
  }
  return Errorf("unsupported geometry type %v", kind);
}

// A collection without a list of "features" gives an empty set with an empty geometryType, not an
// error. A geometry that cannot be read or converted fails the whole collection.
Result<ValueMap> ToEsriFeatures(const std::string& geojson) {
  ASSIGN_OR_RETURN(const Value collection, ParseJson(geojson));
  const Value* features = collection.Find("features");
  ValueList out;
  std::string geometry_type;
  if (features != nullptr && features->IfList() != nullptr) {
    for (const Value& feature : features->AsList()) {
      model::AnyFeature converted;
      // Properties that are absent or null, which GeoJSON permits, leave the attributes as a new
      // feature has them.
      if (const Value* properties = feature.Find("properties"); properties && properties->IfMap()) {
        converted.Attributes = properties->AsMap();
      }
      // GeoJSON also permits a null geometry. Such a feature keeps its attributes and has no say
      // in the type of the set.
      if (const Value* geom = feature.Find("geometry"); geom && !geom->IsNull()) {
        ASSIGN_OR_RETURN(const geometry::Geometry shape, ReadGeometry(*geom));
        ASSIGN_OR_RETURN(converted.Geometry, geometry::NewAgsAnyFromGeomT(shape));
        // The type is told from which list is filled: rings make a polygon, otherwise paths make a
        // polyline, and with neither it is a point.
        converted.GeometryType = !converted.Geometry->Rings.empty()   ? model::kEsriGeometryPolygon
                                 : !converted.Geometry->Paths.empty() ? model::kEsriGeometryPolyline
                                                                      : model::kEsriGeometryPoint;
        // The first feature with a geometry decides for the set. After a null geometry, a polygon
        // and a point, the set is of the polygon type, while the point's own GeometryType still
        // says point.
        if (geometry_type.empty()) geometry_type = converted.GeometryType;
      }
      // Going through JSON text turns the struct into a Value with the field names that its JSON
      // form uses.
      ASSIGN_OR_RETURN(const std::string json, ToJson(converted));
      ASSIGN_OR_RETURN(Value value, ParseJson(json));
      out.push_back(std::move(value));
    }
  }
  return ValueMap{
      {"type", "FeatureCollection"}, {"geometryType", geometry_type}, {"features", std::move(out)}};
}

http::Response ToShape(const Call& call) {
  const http::Query query = call.QueryParameters();
  const std::string filename = query.Get("filename");
  const std::string epsg = query.Get("source_epsg");
  if (filename.empty() || epsg.empty()) return http::TextResponse(400, "filename and source_epsg");
  // Parsed only as a check. The archive gets the body's own bytes, so number formats and the order
  // of fields survive the trip.
  if (!ParseJson(call.body)) return http::TextResponse(400, "body is not JSON");
  // For the filename "stands" and the code 25833 the entries are "stands.geojson" and
  // "stands.prj", the latter holding "EPSG:25833".
  const std::vector<archive::ZipEntry> entries = {
      {.name = filename + ".geojson", .content = call.body},
      {.name = filename + ".prj", .content = "EPSG:" + epsg},
  };
  Result<std::string> zip = archive::WriteZip(entries);
  if (!zip) return http::TextResponse(500, zip.error().text());
  return http::Response{
      .status = 200, .headers = {{"Content-Type", "application/zip"}}, .body = *std::move(zip)};
}

http::Response ToEsri(const Call& call) {
  const http::Query query = call.QueryParameters();
  const std::string source = query.Get("source_epsg"), target = query.Get("target_epsg");
  // Two missing codes would compare as equal, hence the test for an empty one. The codes are
  // compared as text.
  if (source.empty() || source != target) return http::TextResponse(400, "no reprojection");
  const Result<std::vector<archive::ZipEntry>> entries = archive::ReadZip(call.body);
  if (!entries) return http::TextResponse(400, "not a zip archive");
  for (const archive::ZipEntry& entry : *entries) {
    // Passes over entries such as the ".prj". The first GeoJSON entry settles the answer, whether
    // it converts or fails; later ones are not read.
    if (!entry.name.ends_with(".geojson")) continue;
    const Result<ValueMap> features = ToEsriFeatures(entry.content);
    if (!features) return http::TextResponse(400, features.error().text());
    return http::JsonResponse(200, ToJson(Value(*features)).value());
  }
  return http::TextResponse(400, "no shapefile in the archive");
}

}  // namespace

GdalService::GdalService() {
  server_.Route("GET /_healthz", http::TextResponse(200, "ok"));
  server_.Route("POST /geojson2shape", ToShape);
  server_.Route("POST /shape2esri", ToEsri);
}

}  // namespace ovra::standin
