/*
 * Implements reading, comparing, cleaning and writing of the feature records, and the Feature
 * variant that passes calls on to the record it holds. Attribute access and output go through
 * std::visit, so every record type in the variant needs a member named Attributes. Geometry
 * questions try the record types in turn, and a new geometry kind has to be added to each of those
 * chains.
 */
#include "model/agsfeature/feature.h"

#include <algorithm>

#include "base/text/parse.h"
#include "base/value/json_writer.h"
#include "base/value/number.h"
#include "geo/reproj/reproj.h"

namespace ovra::model {
namespace {

using featurelayer::GetValue;

// With no type given, a point at 0, 0 cannot be told from an unfilled geometry and is not taken
// for a point.
bool IsPoint(const AnyFeature& feature) {
  const auto& geom = feature.Geometry;
  if (!geom || !geom->Rings.empty() || !geom->Paths.empty()) return false;
  return feature.GeometryType == kEsriGeometryPoint || geom->X != 0 || geom->Y != 0;
}

}  // namespace

// The comparison is exact: a coordinate off by 1e-9, or the same ring started at another corner,
// makes the features differ.
bool PolygonFeature::Equals(const PolygonFeature& other) const {
  return Attributes == other.Attributes && Geometry.Rings == other.Geometry.Rings &&
         Geometry.SpatialReference.Wkid == other.Geometry.SpatialReference.Wkid;
}

int64_t PolygonFeature::SumIntValues(const std::vector<std::string>& names) const {
  int64_t sum = 0;
  for (const std::string& name : names) {
    // Parsing the printed form lets 3.0, printed as 3, count like the text "4", while 2.5 or a
    // missing name adds 0. A sum beyond the range of int64_t stays at its limit.
    sum = SaturatingAdd(sum, text::ParseInt(GetValue(Attributes, name).String()).value_or(0));
  }
  return sum;
}

std::optional<std::string> PolygonFeature::NonEmptyStringAttr(std::string_view name) const {
  const std::string& text = GetValue(Attributes, name).AsText();
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<double> PolygonFeature::FloatAttr(std::string_view name) const {
  const double* number = GetValue(Attributes, name).IfDouble();
  if (number == nullptr) return std::nullopt;
  return *number;
}

bool PolygonFeature::BoolAttr(std::string_view name) const {
  const int64_t* number = GetValue(Attributes, name).IfInt();
  return number != nullptr && *number != 0;
}

void PolygonFeature::CleanAttributes() {
  std::erase_if(Attributes, [](const auto& attribute) {
    // Zeros and booleans stay, since they equal neither null nor the empty text.
    return attribute.second.IsNull() || attribute.second == Value("");
  });
}

// The qualifier is needed: the plain name would find this member function, which hides the free
// one.
void PolygonFeature::CleanGeometry(int decimals) { model::CleanGeometry(Geometry.Rings, decimals); }

std::vector<std::string> AnyFeature::Keys() const {
  std::vector<std::string> keys;
  for (const auto& [name, value] : Attributes) keys.push_back(name);
  return keys;
}

// The pointer leads into Attributes, so it must not be used after the attribute or the feature is
// gone.
const Value* AnyFeature::AttributeForKey(std::string_view name) const {
  const auto found = Attributes.find(name);
  return found != Attributes.end() ? &found->second : nullptr;
}

void MarshalJSON(JsonWriter& writer, const AnyFeature& feature) {
  writer.BeginObject();
  if (IsPoint(feature)) {
    const geometry::AnyGeometry& geom = *feature.Geometry;
    writer.Key("attributes");
    writer.Write(feature.Attributes);
    writer.Key("geometryType");
    writer.Text(feature.GeometryType);
    writer.Key("geometry");
    // Narrowing to a PointGeometry is what gets x and y written when they are 0; the field table
    // leaves them out.
    writer.Write(geometry::PointGeometry{geom.X, geom.Y, geom.SpatialReference});
  } else {
    writer.Fields(feature);
  }
  writer.EndObject();
}

const featurelayer::FeatureAttributes& Feature::GetAttributes() const {
  // The explicit reference return type matters: with a plain auto the lambda would return a copy,
  // and the caller would get a dangling reference.
  return std::visit([](const auto& held) -> const auto& { return held.Attributes; }, record_);
}

featurelayer::FeatureAttributes& Feature::GetAttributes() {
  return std::visit([](auto& held) -> auto& { return held.Attributes; }, record_);
}

std::optional<ConstRef> Feature::GetGeometry() const {
  if (const auto* point = As<PointFeature>()) return ConstRef(point->Geometry);
  if (const auto* line = As<PolylineFeature>()) return ConstRef(line->Geometry);
  if (const auto* polygon = As<PolygonFeature>()) return ConstRef(polygon->Geometry);
  // The typed records always have a geometry record, even an unfilled one; only here can it be
  // absent.
  if (const auto* any = As<AnyFeature>(); any && any->Geometry) return ConstRef(*any->Geometry);
  return std::nullopt;
}

bool Feature::HasGeometry() const {
  if (const auto* point = GetGeometry<geometry::PointGeometry>()) {
    return point->X != 0 && point->Y != 0;
  }
  if (const auto* line = GetGeometry<geometry::PolylineGeometry>()) return !line->Paths.empty();
  if (const auto* area = GetGeometry<geometry::PolygonGeometry>()) return !area->Rings.empty();
  // An AnyFeature reaches this line, and the mere presence of its geometry counts, even with no
  // coordinates filled in.
  return GetGeometry().has_value();
}

// This does not depend on HasGeometry(): a point at 0, 2 in EPSG:25833 has no geometry there but
// still answers 25833.
int64_t Feature::WKID() const {
  if (const auto* point = As<PointFeature>()) return point->Geometry.SpatialReference.Wkid;
  if (const auto* line = As<PolylineFeature>()) return line->Geometry.SpatialReference.Wkid;
  if (const auto* polygon = As<PolygonFeature>()) return polygon->Geometry.SpatialReference.Wkid;
  if (const auto* any = GetGeometry<geometry::AnyGeometry>()) return any->SpatialReference.Wkid;
  return 0;
}

std::string Feature::String() const {
  return std::visit([](const auto& held) { return ConstRef(held).String(); }, record_);
}

void Feature::WriteJson(JsonWriter& writer) const {
  std::visit([&](const auto& held) { writer.Write(held); }, record_);
}

bool Contains(const PolygonFeatures& features, const PolygonFeature& feature) {
  return std::ranges::any_of(features,
                             [&](const PolygonFeature& other) { return feature.Equals(other); });
}

void CleanGeometry(geometry::PointLists& lists, int decimals) {
  for (geometry::PointList& list : lists) {
    for (geometry::Position& position : list) {
      // Every number of a position is rounded, also any beyond x and y. Points that become equal
      // are not merged.
      for (double& number : position) number = reproj::RoundToDecimals(number, decimals);
    }
  }
}

}  // namespace ovra::model
