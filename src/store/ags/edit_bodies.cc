/*
 * Turns the JSON body of an edit request into edits whose features have one common type, whatever
 * the layer's geometry. The geometry type picks a template instance, which parses the list into
 * records of that concrete feature type; adds and updates then pass through In25833, and deletes
 * are moved over untouched. Projection has to come before model::ToFeatures, because the From4326
 * overloads work on the concrete geometry structs.
 */
#include "store/ags/edit_bodies.h"

#include <utility>

#include "base/value/json.h"
#include "geo/geometry/transform.h"
#include "geo/reproj/reproj.h"

namespace ovra::ags {
namespace {

template <class Feature>
struct LayerEdits {
  int64_t Id = 0;
  std::vector<Feature> Adds;
  std::vector<Feature> Updates;
  std::vector<int64_t> Deletes;
};

using ApplyEditsPoint = LayerEdits<model::PointFeature>;
RECORD(ApplyEditsPoint) = {FIELD(Id, "id"), FIELD(Adds, "adds"), FIELD(Updates, "updates"),
                           FIELD(Deletes, "deletes")};

using ApplyEditsPolyline = LayerEdits<model::PolylineFeature>;
RECORD(ApplyEditsPolyline) = {FIELD(Id, "id"), FIELD(Adds, "adds"), FIELD(Updates, "updates"),
                              FIELD(Deletes, "deletes")};

using ApplyEditsPolygon = LayerEdits<model::PolygonFeature>;
RECORD(ApplyEditsPolygon) = {FIELD(Id, "id"), FIELD(Adds, "adds"), FIELD(Updates, "updates"),
                             FIELD(Deletes, "deletes")};

// The system's number is changed together with the coordinates: metres still marked 4326 would be
// taken for degrees and projected again.
void From4326(geometry::PointGeometry& point) {
  const reproj::XY projected = reproj::Project4326To25833(point.X, point.Y);
  point.X = projected.x;
  point.Y = projected.y;
  point.SpatialReference.Wkid = geometry::kWkid25833;
}
void From4326(geometry::PolylineGeometry& line) { geometry::PolylineFrom4326To25833(line); }
void From4326(geometry::PolygonGeometry& polygon) { geometry::PolygonFrom4326To25833(polygon); }

template <class Feature>
model::Features In25833(std::vector<Feature> features) {
  for (Feature& feature : features) {
    if (feature.Geometry.SpatialReference.Wkid == geometry::kWkid4326) From4326(feature.Geometry);
  }
  return model::ToFeatures(std::move(features));
}

template <class Edits>
Result<std::vector<ApplyEdits>> Read(std::string_view json) {
  ASSIGN_OR_RETURN(auto layers, ParseJson<std::vector<Edits>>(json));
  std::vector<ApplyEdits> edits;
  // Entries keep the order of the body, and two with the same id stay two, since nothing is
  // merged.
  for (Edits& layer : layers) {
    edits.push_back({.Id = layer.Id,
                     .Adds = In25833(std::move(layer.Adds)),
                     .Updates = In25833(std::move(layer.Updates)),
                     .Deletes = std::move(layer.Deletes)});
  }
  return edits;
}

}  // namespace

Result<std::vector<ApplyEdits>> AgsEditsFromJsonBytes(std::string_view json,
                                                      pb::PBGeometryType type) {
  switch (type) {
    case pb::POINT:
      return Read<ApplyEditsPoint>(json);
    case pb::POLYLINE:
      return Read<ApplyEditsPolyline>(json);
    case pb::POLYGON:
      return Read<ApplyEditsPolygon>(json);
    // A table's UNKNOWN type ends here, before its JSON is looked at.
    default:
      return Errorf("unknown geometrytype");
  }
}

}  // namespace ovra::ags
