// Features in the ArcGIS JSON format: an attribute map beside one geometry record.
//
// All of these are plain values. A record of another module becomes a Feature by building the
// matching record here, or through its JSON form (AgsFeatureFromStruct in codec.h).
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "geo/geometry/records.h"
#include "model/featurelayer/attributes.h"

namespace ovra::model {

inline constexpr std::string_view kEsriGeometryPoint = "esriGeometryPoint";
inline constexpr std::string_view kEsriGeometryPolyline = "esriGeometryPolyline";
inline constexpr std::string_view kEsriGeometryPolygon = "esriGeometryPolygon";

// A row of a table without geometry.
struct AttributeFeature {
  featurelayer::FeatureAttributes Attributes;
};
RECORD(AttributeFeature) = {FIELD(Attributes, "attributes")};

struct PointFeature {
  featurelayer::FeatureAttributes Attributes;
  geometry::PointGeometry Geometry;

  Result<int64_t> ObjectID() const { return featurelayer::ObjectID(Attributes); }
};
RECORD(PointFeature) = {FIELD(Attributes, "attributes"), FIELD(Geometry, "geometry")};

struct PolylineFeature {
  featurelayer::FeatureAttributes Attributes;
  geometry::PolylineGeometry Geometry;
};
RECORD(PolylineFeature) = {FIELD(Attributes, "attributes"), FIELD(Geometry, "geometry")};

struct PolygonFeature {
  featurelayer::FeatureAttributes Attributes;
  geometry::PolygonGeometry Geometry;

  // The same attributes, coordinates and wkid. The latest wkid and the area do not count.
  bool Equals(const PolygonFeature& other) const;

  // The sum of the named attributes whose printed form is a decimal integer.
  int64_t SumIntValues(const std::vector<std::string>& names) const;

  // These convert nothing: an integer is no FloatAttr, and only an integer can be a BoolAttr.
  std::optional<std::string> NonEmptyStringAttr(std::string_view name) const;
  std::optional<double> FloatAttr(std::string_view name) const;
  bool BoolAttr(std::string_view name) const;

  // Removes the attributes that are null or an empty text.
  void CleanAttributes();
  // Rounds every coordinate.
  void CleanGeometry(int decimals);
};
RECORD(PolygonFeature) = {FIELD(Attributes, "attributes"), FIELD(Geometry, "geometry")};

// A feature of a set whose geometry type is not known beforehand.
struct AnyFeature {
  featurelayer::FeatureAttributes Attributes;
  std::optional<geometry::AnyGeometry> Geometry;
  std::string GeometryType;     // "esriGeometryPoint" and so on.
  std::string GeometryGeoJSON;  // Carried along, and never part of the JSON form.

  std::vector<std::string> Keys() const;
  // Null when there is no such attribute.
  const Value* AttributeForKey(std::string_view name) const;
};
RECORD(AnyFeature) = {
    FIELD(Attributes, "attributes"),
    FIELD(Geometry, "geometry"),
    FIELD(GeometryType, "geometryType"),
    FIELD(GeometryGeoJSON, "geometryGeoJSON", kNoJson),
};

// A point is written with both coordinates, also where they are 0; anything else by the table.
void MarshalJSON(JsonWriter& writer, const AnyFeature& feature);

// Any one of the records above, each of which converts to it (move a large one in).
class Feature {
 public:
  using Record =
      std::variant<AttributeFeature, PointFeature, PolylineFeature, PolygonFeature, AnyFeature>;

  Feature() = default;
  Feature(AttributeFeature record) : record_(std::move(record)) {}
  Feature(PointFeature record) : record_(std::move(record)) {}
  Feature(PolylineFeature record) : record_(std::move(record)) {}
  Feature(PolygonFeature record) : record_(std::move(record)) {}
  Feature(AnyFeature record) : record_(std::move(record)) {}

  const featurelayer::FeatureAttributes& GetAttributes() const;
  featurelayer::FeatureAttributes& GetAttributes();

  // The geometry if it is a G, else null: `feature.GetGeometry<geometry::PolygonGeometry>()`.
  template <class G>
  const G* GetGeometry() const {
    const std::optional<ConstRef> held = GetGeometry();
    return held ? held->If<G>() : nullptr;
  }
  // The geometry record of whatever kind, for JSON and for messages.
  std::optional<ConstRef> GetGeometry() const;

  // False without rings or paths, and for a point whose x or y is exactly 0.
  bool HasGeometry() const;

  // 0 without a geometry record.
  int64_t WKID() const;

  // The record if it is a T, else null.
  template <class T>
  const T* As() const {
    return std::get_if<T>(&record_);
  }
  template <class T>
  T* As() {
    return std::get_if<T>(&record_);
  }
  const Record& record() const { return record_; }

  // The printed form of the record, for messages.
  std::string String() const;
  void WriteJson(JsonWriter& writer) const;

 private:
  Record record_;
};

// The JSON form of the record that it holds. Only for a Feature itself: the records convert to
// one, and would otherwise be written by this, in circles.
template <std::same_as<Feature> T>
void MarshalJSON(JsonWriter& writer, const T& feature) {
  feature.WriteJson(writer);
}

using Features = std::vector<Feature>;
using AttributeFeatures = std::vector<AttributeFeature>;
using PointFeatures = std::vector<PointFeature>;
using PolylineFeatures = std::vector<PolylineFeature>;
using PolygonFeatures = std::vector<PolygonFeature>;

template <class T>
Features ToFeatures(std::vector<T> records) {
  return Features(std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
}

// Whether some element Equals() the feature.
bool Contains(const PolygonFeatures& features, const PolygonFeature& feature);

// Rounds every coordinate of the rings or paths, halves away from zero.
void CleanGeometry(geometry::PointLists& lists, int decimals);

}  // namespace ovra::model
