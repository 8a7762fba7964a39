/*
 * Builds the map of one order, or of all orders when the head id is empty, and encodes it for the
 * caller. MapViewModel first settles the extent and the property's outlines, then has the shared
 * code make the organisation's map, and after that changes this one map step by step: filters,
 * extra layers, removals and settings. The head id steers most of these steps, so an empty one
 * changes the extent, the defaults of new features and which layers stay.
 */
#include "planner/mapmodels/order_map.h"

#include <optional>
#include <string>

#include "base/log/log.h"
#include "base/settings/settings.h"
#include "map/viewmodel/layers.h"
#include "model/collection/message_queries.h"
#include "org/orgconfig/map_config.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/contractorpositions/contractorpositions.h"
#include "planner/mapmodels/map_parts.h"
#include "planner/mapsettings/mapsettings.h"
#include "planner/sensitivespecies/sensitivespecies.h"
#include "schema/wire/wire.h"

namespace ovra::planner {
namespace {

constexpr char kHeadField[] = "_headId";

// The square of 6 km around the organisation's own part of the country, in EPSG:25833.
constexpr geometry::Extent kBuiltInExtent = {.Xmax = 293'000,
                                             .Xmin = 287'000,
                                             .Ymax = 6'703'000,
                                             .Ymin = 6'697'000,
                                             .SpatialReference = {.Wkid = 25833}};

// With a head id the answer is the extent of the order's features or none; the built-in square is
// never a fallback for an order whose features were not found. MapViewModel fills that gap with
// the property's extent.
std::optional<geometry::Extent> OrderExtent(const PlannerState& state, const std::string& head_id) {
  if (!head_id.empty()) {
    return mapparts::FeatureExtent(state, kHeadField, head_id,
                                   orgconfig::CollectionNameTommerdrift(state.orgConfig.get()));
  }
  if (GetSettings().Planner.DefaultExtentOrgNum.Matches(state.orgNum)) return kBuiltInExtent;
  log::Debug("HeadID was not provided for extent");
  return std::nullopt;
}

// These values go onto features drawn in the map. With a head id they match the filter _headId IN
// (...), so a new feature shows up in the order it was drawn in; without one the feature is marked
// to show in all orders.
std::map<std::string, std::string> NewFeatureDefaults(const std::string& head_id) {
  if (!head_id.empty()) return {{kHeadField, head_id}};
  log::Debug("Super users using creating features visible for all");
  return {{"_visibilityMode", "always"}};
}

void ApplyMapSettings(PlannerEnv& env, const PlannerStatePtr& state, pb::PBMapViewModel& map) {
  const IntResult min_scale = GetMinScaleOverride(env, state);
  // A failed lookup is logged and the map keeps its scales. Zero or less counts as no override, so
  // only a positive value is applied.
  if (!min_scale.Failure.empty()) {
    log::Errorf("Unable to get min level override: %v", min_scale.Failure);
  } else if (min_scale.Success > 0) {
    model::ApplyMinScaleOverride(map, min_scale.Success);
  }
  // The distance is set whenever the lookup succeeds, also when it is zero; on failure the field
  // is left untouched.
  if (const FloatResult distance = GetFreehandPointsDistance(env, state);
      distance.Failure.empty()) {
    map.set_freehandpointdistance(distance.Success);
  }
}

}  // namespace

void considerAddingDefinitionExpressionsIO(const PlannerState& state, pb::PBMapViewModel& map,
                                           const std::string& head_id) {
  // The null check matters to callers other than MapViewModel, which has already returned when
  // there is no configuration.
  if (head_id.empty() || !state.orgConfig) return;
  mapparts::SetDefinitionExpressions(state.orgConfig->sync(), kHeadField, head_id, map);
}

Result<pb::PBMapViewModel> MapViewModel(PlannerEnv& env, const PlannerStatePtr& state,
                                        const std::string& head_id, const std::string& knr,
                                        int64_t gnr, int64_t bnr) {
  log::Debugf("MapViewModel with headId for extent: '%v'", head_id);
  // Neither warning stops the build. A proxy that is null makes GenericModel fail further down,
  // while a missing feature server only gives port 0.
  if (!state->cacheServer || !state->cacheServer->IsRunning()) {
    log::Warn("Cache server is not running while fetching map view model");
  }
  if (!state->featureServer || !state->featureServer->IsRunning()) {
    log::Warn("Feature server is not running while fetching map view model");
  }
  if (!state->orgConfig) {
    log::Error("missing org config");
    return Errorf("missing org config");
  }
  const pb::Config& config = *state->orgConfig;

  std::optional<geometry::Extent> extent = OrderExtent(*state, head_id);
  // Asked for even when the order has an extent, since the outlines are drawn in either case. A
  // failure is not returned: the map is then built without outlines and with the extent found so
  // far.
  const Result<mapparts::Boundaries> boundaries =
      mapparts::PropertyBoundaries(*state, {.Knr = knr, .Gnr = gnr, .Bnr = bnr});
  // The order's own features win; the property's extent steps in only when theirs is missing or
  // has no area, as with a single point.
  if (boundaries && !mapparts::HasArea(extent) && mapparts::HasArea(boundaries->extent)) {
    extent = boundaries->extent;
  }
  ASSIGN_OR_RETURN(pb::PBMapViewModel map,
                   mapparts::GenericModel(*state, extent, NewFeatureDefaults(head_id)));
  if (boundaries)
    *map.mutable_graphics() = {boundaries->graphics.begin(), boundaries->graphics.end()};

  // Filters go on the layers the organisation's map came with. Layers added by later steps are not
  // touched by this call.
  considerAddingDefinitionExpressionsIO(*state, map, head_id);
  considerAddingContractorPositionLayer(env, state, &map, head_id);
  if (head_id.empty()) {
    mapmodel::RemoveLocalhostLayers(map, /*keep_add_feature_layers=*/true,
                                    orgconfig::KeepCheckerOf(config.map()));
  }
  considerAddingSensitiveArter(env, state, map);
  mapparts::WarmCache(*state);
  map.set_gpstrackingcollection(orgconfig::CollectionNameSporlogg(&config));
  *map.mutable_createfeaturefromidentify() = config.createfeaturefromidentify();
  ApplyMapSettings(env, state, map);
  return map;
}

ByteResult MapViewModelIO_PBMapViewModel(PlannerEnv& env, const PlannerStatePtr& state,
                                         const std::string& head_id, const std::string& knr,
                                         int64_t gnr, int64_t bnr) {
  // The lambda gives ASSIGN_OR_RETURN a function returning Result to leave from; the outer
  // function returns a ByteResult, which needs the failure wrapped with the user's message.
  Result<std::string> bytes = [&]() -> Result<std::string> {
    ASSIGN_OR_RETURN(const pb::PBMapViewModel map,
                     MapViewModel(env, state, head_id, knr, gnr, bnr));
    return wire::Encode(map);
  }();
  if (!bytes) return NewByteResultErr(bytes.error(), "Innlasting av kartmodell feilet");
  return {.Bytes = *std::move(bytes)};
}

}  // namespace ovra::planner
