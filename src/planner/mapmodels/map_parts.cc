/*
 * Builds the pieces both planner maps are put together from: layer filters, an extent, the
 * property's outlines and the organisation's map itself. Input comes from the PlannerState handed
 * in, whose databases and caching proxy may be null; the functions that use them test for that,
 * but GenericModel and WarmCache rely on the caller having checked orgConfig. An extent handed
 * back may be missing or have no area, so callers ask HasArea before they prefer one over another.
 */
#include "planner/mapmodels/map_parts.h"

#include <utility>

#include "base/log/log.h"
#include "map/viewmodel/map_view_model.h"
#include "map/viewmodel/offline.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/planner/language.h"
#include "services/propertyinfo/property_boundaries.h"
#include "sync/features/search.h"

namespace ovra::planner::mapparts {
namespace {

constexpr char kVisibilityField[] = "_visibilityMode";

}  // namespace

// O'Hara comes out as 'O''Hara' and an empty value as ''. Without the doubling the inner quote
// would end the literal and the rest would be read as SQL.
std::string Literal(std::string_view value) {
  std::string literal = "'";
  for (char c : value) {
    literal += c;
    if (c == '\'') literal += '\'';
  }
  return literal + "'";
}

void SetDefinitionExpressions(const pb::ConfigSync& sync, std::string_view field,
                              std::string_view value, pb::PBMapViewModel& map) {
  for (pb::PBMapViewModelLayer& layer : *map.mutable_featurelayers()) {
    const pb::ConfigSyncCollection* collection = orgconfig::GetCollection(sync, layer.name());
    // Layers are matched to collections by name. A layer without a collection, or whose collection
    // does not index the field, keeps the expression it had; the others get theirs replaced below.
    if (collection == nullptr || !orgconfig::HasIndexNamed(*collection, field)) continue;
    // Field _headId with value 42 gives _headId IN ('42'), and with the second index _headId IN
    // ('42') OR _visibilityMode IN ('always').
    std::string expression = Sprintf("%v IN (%v)", field, Literal(value));
    if (orgconfig::HasIndexNamed(*collection, kVisibilityField)) {
      expression += Sprintf(" OR %v IN ('always')", kVisibilityField);
    }
    layer.set_definitionexpression(std::move(expression));
  }
}

pb::PBExtent ToPB(const geometry::Extent& extent) {
  pb::PBExtent pb;
  pb.set_xmax(extent.Xmax);
  pb.set_xmin(extent.Xmin);
  pb.set_ymax(extent.Ymax);
  pb.set_ymin(extent.Ymin);
  pb.set_wkid(extent.SpatialReference.Wkid);
  return pb;
}

// Strict on both axes: the extent of a single point, where Xmin equals Xmax, has no area, and
// neither has a missing one.
bool HasArea(const std::optional<geometry::Extent>& extent) {
  return extent && extent->Xmax > extent->Xmin && extent->Ymax > extent->Ymin;
}

std::optional<geometry::Extent> FeatureExtent(const PlannerState& state, std::string_view field,
                                              const std::string& value,
                                              std::string_view preferred) {
  if (!state.syncDbs) {
    log::Errorf("Unable to fetch extent for %v: %v", value, "no sync databases");
    return std::nullopt;
  }
  std::optional<geometry::Extent> extent =
      syncfeatures::ExtentForDatabasesWithAttributeIndexForField(*state.syncDbs, field, value,
                                                                 preferred);
  if (extent) {
    log::Debugf("Extent for %v is %v", value,
                Sprintf("{xmin %v ymin %v xmax %v ymax %v}", extent->Xmin, extent->Ymin,
                        extent->Xmax, extent->Ymax));
  }
  return extent;
}

Result<Boundaries> PropertyBoundaries(const PlannerState& state, const model::GBNR& property) {
  if (!state.cacheServer) return Errorf("the caching proxy is not running");
  // Without an app configuration the lookup still goes ahead, with an empty token URL.
  const std::string token_url = state.appConfig ? state.appConfig->ArcGisTokenUrl : "";
  ASSIGN_OR_RETURN(propertyinfo::PropertyBoundaries found,
                   propertyinfo::GetPropertyBoundaries(property, state.cacheServer, token_url));
  return Boundaries{.extent = found.extent, .graphics = std::move(found.graphics)};
}

Result<pb::PBMapViewModel> GenericModel(const PlannerState& state,
                                        const std::optional<geometry::Extent>& extent,
                                        std::map<std::string, std::string> new_feature_defaults) {
  if (!state.cacheServer) return Errorf("the caching proxy is not running");
  const StringResult language = GetLanguage(state.cacheServer.get());
  return mapmodel::MapViewModel(
      state.orgConfig->map(), *state.cacheServer,
      {.extent = HasArea(extent) ? std::optional(ToPB(*extent)) : std::nullopt,
       .new_feature_defaults = std::move(new_feature_defaults),
       .databases = state.syncDbs.get(),
       .feature_server_port = state.featureServer ? state.featureServer->Port() : 0,
       .language = language.Success});
}

void WarmCache(const PlannerState& state) {
  if (!state.syncDbs || !state.cacheServer) return;
  mapmodel::PrepCacheForOfflineMapping(state.orgConfig->map(), *state.cacheServer, *state.syncDbs);
}

}  // namespace ovra::planner::mapparts
