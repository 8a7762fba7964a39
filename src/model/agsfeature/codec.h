// ArcGIS features to and from JSON, GeoJSON, rows of texts and the other forms of geometry.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "geo/geometry/geometry.h"
#include "geo/geometry/records.h"
#include "model/agsfeature/feature.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// One JSON text for each feature, or one JSON list of them all.
Result<std::vector<std::string>> FeaturesToJson(const Features& features);
Result<std::string> FeaturesToByteJsonList(const Features& features);

// The geometry's JSON; empty, with a log line, when it has none.
std::string AnyMarshalJSONNoError(const geometry::AnyGeometry& any);

// One point, polyline or polygon feature, with its coordinates as they are.
Result<Feature> AgsFeatureFromJsonBytes(std::string_view json, pb::PBGeometryType type);
// The same from any record whose JSON form has "attributes" and "geometry".
Result<Feature> AgsFeatureFromStruct(ConstRef record, pb::PBGeometryType type);

// A JSON list of features. Those in EPSG:4326 are projected to EPSG:25833, to a tenth of a metre.
Result<Features> AgsFeaturesFromJsonBytes(std::string_view json, pb::PBGeometryType type);

// A copy of the geometry of a point, polyline or polygon feature. Other kinds are errors.
Result<geometry::AnyGeometry> ToAnyGeometry(const Feature& feature);

// The geometry as it is stored: a Point, MultiLineString or MultiPolygon, which must be what `type`
// asks for. None for a feature without geometry.
Result<std::optional<geometry::Geometry>> GeomFromAgsFeature(const Feature& feature,
                                                             pb::PBGeometryType type);

// One row of an imported table. The columns "X" and "Y" give a point in EPSG:25833, and the others
// must be fields of the collection. Empty and missing cells are null. The errors are for the user.
Result<AnyFeature> FeatureFromStrings(const Collection& col, std::span<const std::string> columns,
                                      std::span<const std::string> cells);

struct GeoJsonMultiLineGeometry {
  geometry::PointLists Coordinates;
  std::string Type;
};
RECORD(GeoJsonMultiLineGeometry) = {FIELD(Coordinates, "coordinates"), FIELD(Type, "type")};

struct GeoJsonLineFeature {
  GeoJsonMultiLineGeometry Geometry;
  ValueMap Properties;
  std::string Type;
};
RECORD(GeoJsonLineFeature) = {
    FIELD(Geometry, "geometry"),
    FIELD(Properties, "properties"),
    FIELD(Type, "type"),
};

// The paths, or the outlines of the rings, projected from EPSG:25833 to longitude and latitude.
GeoJsonLineFeature ToGeoJSON(const PolylineFeature& feature);
GeoJsonLineFeature ToGeoJSON(const PolygonFeature& feature);

}  // namespace ovra::model
