/*
 * Finds a collection's features at a point by a box query on its database and pairs the features
 * with their symbol JSON. The collection's record sets the size of the box through its geometry
 * type, and its cached layer info gives the display field. Both may be lacking, and the features
 * are then still returned.
 */
#include "map/identify/features_at_point.h"

#include "base/log/log.h"
#include "base/task/timer.h"
#include "model/presentation/styles.h"

namespace ovra::identify {
namespace {

geometry::Extent SearchBox(const geometry::PointGeometry& point, double reach) {
  return {.Xmax = point.X + reach,
          .Xmin = point.X - reach,
          .Ymax = point.Y + reach,
          .Ymin = point.Y - reach,
          .SpatialReference = {.Wkid = point.SpatialReference.Wkid}};
}

}  // namespace

Result<FeaturesAtPoint> GetFeaturesForPoint(const model::DbProvider& databases,
                                            const geometry::PointGeometry& point,
                                            const std::optional<model::DBQueryWhere>& where,
                                            std::string_view collection, double tolerance) {
  const task::Timer timer = task::NewTimerf("Get features for point %v in %v", point, collection);
  ASSIGN_OR_RETURN(const auto db, databases.DatabaseForCollection(collection));
  const model::CollectionPtr col = db->GetTheCollection().value_or(nullptr);
  const bool polygons = col && col->GeometryType == pb::POLYGON;

  // For a polygon the box has no size and is the point itself. For other geometries a tolerance of
  // 50 gives a reach of 5, so a point at X = 100 is searched from 95 to 105.
  const model::DBQuery query{.Where = where,
                             .AllAttributes = true,
                             .InExtent = SearchBox(point, polygons ? 0 : tolerance / 10),
                             .AreaAndLength = true};
  ASSIGN_OR_RETURN(model::Features features, db->GetFeaturesForDbQuery(query));

  FeaturesAtPoint found;
  if (const model::LayerInfoPtr info = col ? col->CachedInfo() : nullptr) {
    found.display_field = info->DisplayField;
  }
  timer.Informf("%v features", features.size());
  log::Debugf("Display field for %v is %v", collection, found.display_field);

  for (model::Feature& feature : features) {
    // The feature is moved into the list first, so its symbol must be made from the attributes
    // there.
    StyledFeature& styled = found.features.emplace_back(StyledFeature{std::move(feature)});
    if (col) styled.EsriSymbol = model::EsriSymbolJsonString(*col, styled.Feature.GetAttributes());
  }
  return found;
}

}  // namespace ovra::identify
