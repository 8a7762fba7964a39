/*
 * Converts features between JSON, rows of text cells, and the geometry types used elsewhere. The
 * caller's geometry type picks the record type that JSON is read into, and the lists are then
 * turned into the common Features. Lists that arrive in longitude and latitude (4326) are
 * projected to 25833 on reading, and the GeoJSON functions go the other way. Bad input comes back
 * as an error, not as a partial result.
 */
#include "model/agsfeature/codec.h"

#include <optional>
#include <utility>

#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/value/json.h"
#include "geo/geometry/encoding.h"
#include "geo/geometry/transform.h"
#include "geo/reproj/reproj.h"

namespace ovra::model {
namespace {

using geometry::AnyGeometry;
using geometry::PointGeometry;
using geometry::PolygonGeometry;
using geometry::PolylineGeometry;

// Coordinates in 25833 are in metres, so one decimal keeps them to 0.1 m.
constexpr int kStoredDecimals = 1;

// One overload for each geometry type, so that the template below can project a record without
// knowing which it holds.
void ProjectTo25833(PointGeometry& point) {
  const auto [x, y] = reproj::Project4326To25833(point.X, point.Y, kStoredDecimals);
  point.X = x;
  point.Y = y;
  // The reference must change along with the numbers, or the point would be taken for degrees and
  // projected again.
  point.SpatialReference.Wkid = geometry::kWkid25833;
}

void ProjectTo25833(PolylineGeometry& polyline) {
  geometry::PolylineFrom4326To25833(polyline, kStoredDecimals);
}

void ProjectTo25833(PolygonGeometry& polygon) {
  geometry::PolygonFrom4326To25833(polygon, kStoredDecimals);
}

// Reads the whole list or fails. It is instantiated once for each of the three record types.
template <class T>
Result<Features> ReadList(std::string_view json) {
  // Null would read as an empty list, and a request with it as one that saved all it held.
  ASSIGN_OR_RETURN(std::optional<std::vector<T>> list,
                   ParseJson<std::optional<std::vector<T>>>(json));
  if (!list) return Errorf("cannot read null as a list of features");
  std::vector<T>& records = *list;
  for (T& record : records) {
    // Checked for each record, so one list may mix references. Records with another reference keep
    // their coordinates unchanged.
    if (record.Geometry.SpatialReference.Wkid == geometry::kWkid4326) {
      ProjectTo25833(record.Geometry);
    }
  }
  return ToFeatures(std::move(records));
}

// Polygons come through here too, so their rings are written as the lines of a MultiLineString and
// not as a filled area.
GeoJsonLineFeature LineFeature(geometry::PointLists lines, const ValueMap& properties) {
  return {.Geometry = {.Coordinates = std::move(lines), .Type = "MultiLineString"},
          .Properties = properties,
          .Type = "Feature"};
}

// The caller passes only X or Y as the axis. Unlike an attribute, an empty cell is not turned into
// a null here but goes to the number parser.
Status SetCoordinate(AnyFeature& feature, std::string_view axis, std::string_view cell) {
  ASSIGN_OR_RETURN(const double number, text::ParseFiniteDouble(cell), "ugyldig geometri %v", cell);
  if (!feature.Geometry) {
    // Whichever of X and Y comes first creates the geometry, and the other then fills in the same
    // one. Cells carry no reference of their own, so 25833 is assumed.
    feature.Geometry = AnyGeometry{.SpatialReference = {.Wkid = geometry::kWkid25833}};
  }
  (axis == "X" ? feature.Geometry->X : feature.Geometry->Y) = number;
  return {};
}

// The collection's field decides how the cell is read, so "12" becomes a number in an INT column
// and stays text in a STRING column.
Status SetAttribute(AnyFeature& feature, const Collection& col, const std::string& column,
                    const std::string& cell) {
  const pb::PBField* field = col.FieldForName(column);
  if (field == nullptr) return Errorf("ukjent kolonne '%v'", column);

  // Tested before the type, so an empty cell clears a column of any type, and an empty string
  // cannot be stored this way.
  if (cell.empty()) {
    feature.Attributes[column] = Value();
  } else if (field->type() == pb::PBField::STRING) {
    feature.Attributes[column] = cell;
  } else if (field->type() == pb::PBField::INT) {
    ASSIGN_OR_RETURN(feature.Attributes[column], text::ParseInt(cell), "ugyldig heltall '%v'",
                     cell);
  } else if (field->type() == pb::PBField::FLOAT) {
    ASSIGN_OR_RETURN(feature.Attributes[column], text::ParseFiniteDouble(cell),
                     "ugyldig flyttall '%v'", cell);
  } else if (field->type() == pb::PBField::BLOB) {
    return Errorf("støtter ikke denne datatypen (blob for kolonne %v)", column);
  }
  return {};
}

}  // namespace

// Gives one text per feature, in the same order. The first feature that cannot be written ends the
// call with its error.
Result<std::vector<std::string>> FeaturesToJson(const Features& features) {
  std::vector<std::string> texts;
  texts.reserve(features.size());
  for (const Feature& feature : features) {
    ASSIGN_OR_RETURN(texts.emplace_back(), ToJson(feature));
  }
  return texts;
}

Result<std::string> FeaturesToByteJsonList(const Features& features) { return ToJson(features); }

// For callers that cannot handle an error: a failure is logged and yields an empty string, so an
// empty result means failure and not an empty geometry.
std::string AnyMarshalJSONNoError(const AnyGeometry& any) {
  Result<std::string> json = ToJson(any);
  if (!json) log::Errorf("Unable to marshal %v: %v", any, json.error());
  return std::move(json).value_or("");
}

// Reads a single feature and leaves its coordinates as they are; only the list reader below
// projects them.
Result<Feature> AgsFeatureFromJsonBytes(std::string_view json, pb::PBGeometryType type) {
  if (type == pb::POINT) return ParseJson<PointFeature>(json);
  if (type == pb::POLYLINE) return ParseJson<PolylineFeature>(json);
  if (type == pb::POLYGON) return ParseJson<PolygonFeature>(json);
  return Errorf("unknown geometrytype");
}

// Goes by way of JSON text, so a record in memory is read by the same rules as one that arrives as
// JSON.
Result<Feature> AgsFeatureFromStruct(ConstRef record, pb::PBGeometryType type) {
  ASSIGN_OR_RETURN(const std::string json, ToJson(record));
  return AgsFeatureFromJsonBytes(json, type);
}

Result<Features> AgsFeaturesFromJsonBytes(std::string_view json, pb::PBGeometryType type) {
  if (type == pb::POINT) return ReadList<PointFeature>(json);
  if (type == pb::POLYLINE) return ReadList<PolylineFeature>(json);
  if (type == pb::POLYGON) return ReadList<PolygonFeature>(json);
  return Errorf("unknown geometrytype");
}

// Fills only the members that belong to the geometry's type and carries the spatial reference
// along.
Result<AnyGeometry> ToAnyGeometry(const Feature& feature) {
  if (const auto* point = feature.GetGeometry<PointGeometry>()) {
    return AnyGeometry{.X = point->X, .Y = point->Y, .SpatialReference = point->SpatialReference};
  }
  if (const auto* line = feature.GetGeometry<PolylineGeometry>()) {
    return AnyGeometry{.Paths = line->Paths, .SpatialReference = line->SpatialReference};
  }
  if (const auto* polygon = feature.GetGeometry<PolygonGeometry>()) {
    return AnyGeometry{.Rings = polygon->Rings, .SpatialReference = polygon->SpatialReference};
  }
  return Errorf("unknown feature geometry type %v", feature.GetGeometry());
}

// A feature without geometry is a success with no value, whatever the type. A geometry that
// differs from the type asked for is an error, so callers must tell the two apart.
Result<std::optional<geometry::Geometry>> GeomFromAgsFeature(const Feature& feature,
                                                             pb::PBGeometryType type) {
  if (!feature.HasGeometry()) return std::nullopt;
  if (type == pb::POINT) {
    const auto* point = feature.GetGeometry<PointGeometry>();
    if (point == nullptr) return Errorf("unable to convert geometry to point");
    return geometry::Point{point->X, point->Y};
  }
  if (type == pb::POLYLINE) {
    const auto* line = feature.GetGeometry<PolylineGeometry>();
    if (line == nullptr) return Errorf("unable to convert geometry to polyline");
    return geometry::NewGeomMultiLineStringFromAgsPolyline(*line);
  }
  if (type == pb::POLYGON) {
    const auto* polygon = feature.GetGeometry<PolygonGeometry>();
    if (polygon == nullptr) return Errorf("unable to convert geometry to polygon");
    return geometry::NewGeomMultiPolygonFromAgsPolygon(*polygon);
  }
  return Errorf("missing geometry conversion for this geometry type in coll");
}

// Cells are matched to columns by position. A row may be shorter than the header but not longer:
// with columns X, Y and kind, the cells 1 and 2 give a point and an empty kind, while four cells
// are refused.
Result<AnyFeature> FeatureFromStrings(const Collection& col, std::span<const std::string> columns,
                                      std::span<const std::string> cells) {
  if (cells.size() > columns.size()) return Errorf("bad input");
  AnyFeature feature;
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string& column = columns[i];
    if (i >= cells.size()) {
      feature.Attributes[column] = Value();
    } else if (column == "X" || column == "Y") {
      RETURN_IF_ERROR(SetCoordinate(feature, column, cells[i]));
    } else {
      RETURN_IF_ERROR(SetAttribute(feature, col, column, cells[i]));
    }
  }
  return feature;
}

// The geometry must be in 25833, since its reference is not checked before the conversion.
GeoJsonLineFeature ToGeoJSON(const PolylineFeature& feature) {
  return LineFeature(geometry::PolylineFrom25833To4326(feature.Geometry), feature.Attributes);
}

GeoJsonLineFeature ToGeoJSON(const PolygonFeature& feature) {
  return LineFeature(geometry::PolygonFrom25833To4326(feature.Geometry), feature.Attributes);
}

}  // namespace ovra::model
