/*
 * Makes a database file for one collection in a temporary folder, with a layer and shapes to put
 * in it. The constructor opens the file, stores the collection and then adds the indexes; Add()
 * writes one feature and reads it back.
 */
#include "testing/layer_database/layer_database.h"

#include <utility>

#include "testing/check/must.h"

namespace ovra::fixture {
namespace {

template <typename T>
T Must(Result<T> result) {
  return OrAbort(std::move(result), "bad database fixture");
}

}  // namespace

featurelayer::FeatureLayerInfo DrawableLayer(std::string_view kind, std::string_view name) {
  featurelayer::FeatureLayerInfo info = LayerWith({{"kind"}, {"age", "Integer"}, {"owner"}}, name);
  // "Polygon" becomes "esriGeometryPolygon".
  info.GeometryType = "esriGeometry" + std::string(kind);
  info.ObjectIdField = "OBJECTID";
  info.DisplayField = "owner";
  info.Extent.SpatialReference.Wkid = 25833;
  info.DrawingInfo.Renderer = {
      .Type = "uniqueValue",
      .Field1 = "kind",
      .UniqueValueInfos = {{.Label = "Gran", .Value = "Gran"}, {.Label = "Furu", .Value = "Furu"}}};
  return info;
}

geometry::MultiPolygon SquareAt(double x, double y, double side) {
  // The ring runs counter-clockwise and repeats its first corner to close, so a square has five
  // points.
  const geometry::Ring ring = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
  return {.polygons = {geometry::Polygon{.rings = {ring}}}};
}

geometry::MultiLineString LineThrough(std::vector<geometry::Point> points) {
  return {.lines = {geometry::LineString{std::move(points)}}};
}

// The path needs both the folder and the collection's name, so dir_ and collection_ must stay
// declared before db_.
LayerDatabase::LayerDatabase(model::CollectionPtr collection,
                             const std::vector<std::string>& indexed_fields)
    : collection_(std::move(collection)),
      db_(Must(store::NewOrOpenDatabase(dir_.Path(collection_->Name + ".sync.db")))) {
  Must(db_->InsertCollection(collection_));
  for (const std::string& field : indexed_fields) {
    Must(db_->CreateAttributeIndexForFieldName(field));
  }
}

int64_t LayerDatabase::Add(std::string_view global_id, ValueMap attributes,
                           const std::optional<geometry::Geometry>& geom,
                           std::string_view client_id) {
  // A global id that the caller has already put among the attributes is kept, since emplace does
  // not overwrite.
  attributes.emplace(collection_->GlobalIdField, global_id);
  Must(db_->InsertOrUpdateGeometry({}, global_id, ValuesOf(*collection_, attributes),
                                   geom ? &*geom : nullptr, client_id));
  // The geometry id is taken from the saved row, found by its global id.
  return Must(db_->GetFeatureForGlobalId(global_id)).value().Geometry.GeometryId;
}

}  // namespace ovra::fixture
