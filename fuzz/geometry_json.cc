// Geometries as JSON from outside: ArcGIS JSON of a geometry and of features of each kind, and
// the GeoJSON of a line feature. What is read is written out again in both forms.
#include <cstdint>
#include <string_view>
#include <tuple>

#include "base/value/json.h"
#include "base/value/json_writer.h"
#include "geo/geometry/encoding.h"
#include "geo/geometry/geojson.h"
#include "model/agsfeature/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ovra;
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  if (const auto encoded = geometry::AgsJsonToGeomBytes(json)) {
    std::ignore = geometry::GeomToAgsJson(encoded->geom);
    std::ignore = geometry::GeomToAgsJson(encoded->geom, true);
    JsonWriter writer;
    geometry::MarshalJSON(writer, encoded->geom);
  }
  for (auto type :
       {pb::PBGeometryType::POINT, pb::PBGeometryType::POLYLINE, pb::PBGeometryType::POLYGON}) {
    if (const auto feature = model::AgsFeatureFromJsonBytes(json, type)) {
      std::ignore = model::GeomFromAgsFeature(*feature, type);
    }
    if (const auto features = model::AgsFeaturesFromJsonBytes(json, type)) {
      std::ignore = model::FeaturesToByteJsonList(*features);
    }
  }
  if (const auto feature = ParseJson<model::GeoJsonLineFeature>(json))
    std::ignore = ToJson(*feature);
  return 0;
}
