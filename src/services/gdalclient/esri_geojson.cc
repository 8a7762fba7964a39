/*
 * Builds GeoJSON features out of ArcGIS ones, one for one. For each feature the geometry type
 * picks the conversion: points are copied directly, while lines and polygons go through the
 * geometry library and may fail. The first failure ends the run and discards what was converted so
 * far.
 */
#include "services/gdalclient/esri_geojson.h"

#include "base/crypto/random.h"
#include "base/log/log.h"
#include "geo/geometry/encoding.h"

namespace ovra::gdalclient {
namespace {

using geometry::Geometry;

// Gives the line and polygon conversions one result type and one error text. `source` ends up in
// the message, as in "unable to convert polygon to geom".
template <class Shape>
Result<Geometry> Converted(Result<Shape> shape, std::string_view source) {
  RETURN_IF_ERROR(shape, "unable to convert %s to geom", source);
  return Geometry(*std::move(shape));
}

// An untyped geometry is read by which list is filled, rings before paths. With both empty, X and
// Y are taken as a point.
Result<Geometry> ConvertAny(const geometry::AnyGeometry& any) {
  if (!any.Rings.empty()) {
    return Converted(geometry::NewGeomMultiPolygonFromAgsPolygon({any.Rings, any.SpatialReference}),
                     "any geometry polygon");
  }
  if (!any.Paths.empty()) {
    return Converted(
        geometry::NewGeomMultiLineStringFromAgsPolyline({any.Paths, any.SpatialReference}),
        "any geometry polyline");
  }
  return geometry::Point{any.X, any.Y};
}

// Each typed lookup yields null when the feature holds another type, so the tests can run one
// after the other.
Result<Geometry> ConvertGeometry(const model::Feature& feature) {
  if (const auto* point = feature.GetGeometry<geometry::PointGeometry>()) {
    return geometry::Point{point->X, point->Y};
  }
  if (const auto* polyline = feature.GetGeometry<geometry::PolylineGeometry>()) {
    return Converted(geometry::NewGeomMultiLineStringFromAgsPolyline(*polyline), "polyline");
  }
  if (const auto* polygon = feature.GetGeometry<geometry::PolygonGeometry>()) {
    return Converted(geometry::NewGeomMultiPolygonFromAgsPolygon(*polygon), "polygon");
  }
  if (const auto* any = feature.GetGeometry<geometry::AnyGeometry>()) return ConvertAny(*any);
  // Looked up again without a type, only to name it in the error.
  const std::optional<ConstRef> other = feature.GetGeometry();
  return Errorf("unknown geometry type %s", other ? other->TypeName() : "<nil>");
}

// A number does not count as an id: "_globalId" 7 gets a new UUID, and a different one on each
// call.
std::string IdOf(const ValueMap& attributes) {
  const auto global_id = attributes.find("_globalId");
  const std::string* id = global_id == attributes.end() ? nullptr : global_id->second.IfText();
  return id != nullptr ? *id : crypto::NewUuid();
}

}  // namespace

Result<std::vector<geometry::GeoJsonFeature>> NewGeoJsonFromEsriFeatures(
    const model::Features& features) {
  log::Debugf("Creating AGS data from %v features", features.size());
  std::vector<geometry::GeoJsonFeature> converted;
  converted.reserve(features.size());
  for (const model::Feature& feature : features) {
    // Added before its geometry is known; the conversion below fills it in through back().
    converted.push_back(
        {.id = IdOf(feature.GetAttributes()), .properties = feature.GetAttributes()});
    if (feature.HasGeometry()) {
      ASSIGN_OR_RETURN(converted.back().geometry, ConvertGeometry(feature));
    }
  }
  return converted;
}

}  // namespace ovra::gdalclient
