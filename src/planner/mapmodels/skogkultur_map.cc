/*
 * Builds the map of one job and encodes it for the caller. SkogkulturMapViewModel takes the first
 * collection configured for the jobs feature, finds the surroundings of the job, has the shared
 * code make the organisation's map and filters it to the job. It then clears local layers and adds
 * one for each child collection of the jobs collection that passes the tests here, tied to the job
 * through the child's reference field. The clearing has to stay ahead of the adding.
 */
#include "planner/mapmodels/skogkultur_map.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "map/viewmodel/layers.h"
#include "org/orgconfig/map_config.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/mapmodels/map_parts.h"
#include "planner/sensitivespecies/sensitivespecies.h"
#include "schema/wire/wire.h"

namespace ovra::planner {
namespace {

using mapparts::Literal;

constexpr char kJobsFeature[] = "Skogkultur";
constexpr char kMeasuresFeature[] = "SkogkulturGeom";
constexpr char kParentField[] = "_parentGlobalId";

int FeatureServerPort(const PlannerState& state) {
  return state.featureServer ? state.featureServer->Port() : 0;
}

// The extent of the job's features, else of its property; and the property's outlines.
struct Surroundings {
  std::optional<geometry::Extent> extent;
  std::vector<std::string> graphics;
};

// Gathers what it can and never fails. The features' extent is looked up first, so an invalid
// property or a failed boundary lookup still leaves it in the answer, only without outlines.
Surroundings JobSurroundings(const PlannerState& state, const std::string& global_id,
                             const model::GBNR& property, const std::string& jobs_collection) {
  Surroundings found;
  if (!global_id.empty()) {
    // The empty last argument means that no collection is preferred over the others.
    found.extent = mapparts::FeatureExtent(state, kParentField, global_id, "");
  }
  if (!property.IsValid()) {
    log::Infof("Missing gbnr for %v in %v", global_id, jobs_collection);
    return found;
  }
  Result<mapparts::Boundaries> boundaries = mapparts::PropertyBoundaries(state, property);
  if (!boundaries) {
    log::Errorf("Unable to get gards kart for %v: %v", property.String(), boundaries.error());
    return found;
  }
  // The property's extent is used only if the job's features gave none with an area, for example
  // when the job has a single point.
  if (!mapparts::HasArea(found.extent) && mapparts::HasArea(boundaries->extent)) {
    found.extent = boundaries->extent;
  }
  found.graphics = std::move(boundaries->graphics);
  return found;
}

}  // namespace

// Answers true also when the collection's database cannot be had, which makes the caller skip the
// layer. If the database is there but its layer info is not, the answer is false and the layer is
// still added.
bool isCollectionMissingRenderer(const PlannerState& state, const std::string& collection) {
  if (!state.syncDbs) {
    log::Warnf("Unable to get db for %v: %v", collection, "no sync databases");
    return true;
  }
  if (const Result<syncdbs::SyncClientDatabasePtr> db = state.syncDbs->GetSyncDb(collection); !db) {
    log::Warnf("Unable to get db for %v: %v", collection, db.error());
    return true;
  }
  // Three conditions must hold for true: the lookup succeeded, the info is not null, and its
  // renderer names no first field.
  const Result<model::LayerInfoPtr> info = state.syncDbs->GetLayerInfo(collection);
  return info && *info && (*info)->DrawingInfo.Renderer.Field1.empty();
}

void addSkogkulturFeatureLayer(const PlannerState& state, const std::string& global_id,
                               const std::string& filter_coll,
                               const pb::ConfigSyncCollectionChild& child,
                               pb::PBMapViewModel& map) {
  const std::string& name = child.collectionname();
  if (isCollectionMissingRenderer(state, name)) return;
  // With a filter only that one of the job's measure collections is shown.
  if (!filter_coll.empty() && name != filter_coll) {
    const std::vector<std::string> measures =
        orgconfig::CollectionsForFeature(state.orgConfig->sync(), kMeasuresFeature);
    // With measure collections A and B and filter A, child B is dropped here. A child C that is no
    // measure collection is kept, whatever the filter says.
    if (std::ranges::find(measures, name) != measures.end()) return;
  }
  // A reference field _parentGlobalId and the id abc give the expression _parentGlobalId='abc'.
  mapmodel::AddLocalFeatureLayer(map, name, child.referencefield() + "=" + Literal(global_id),
                                 FeatureServerPort(state));
}

// Returns true only when it has added the layer; on false the caller hands the child to
// addSkogkulturFeatureLayer. So without a filter this collection is treated like any other child.
bool addSkogkulturParkingPlacesLayer(const PlannerState& state, const std::string& global_id,
                                     const std::string& filter_coll,
                                     const pb::ConfigSyncCollectionChild& child,
                                     pb::PBMapViewModel& map) {
  if (filter_coll.empty() || child.collectionname() != orgconfig::CollectionNameRegistreringerPunkt(
                                                           state.orgConfig.get())) {
    return false;
  }
  mapmodel::AddLocalFeatureLayer(
      map, child.collectionname(),
      Sprintf("_referenceCollection IN ('sk', %v) AND %v=%v", Literal(filter_coll),
              child.referencefield(), Literal(global_id)),
      FeatureServerPort(state));
  return true;
}

// An empty id leaves the layers unfiltered. Otherwise features marked as visible to all stay in
// view beside the job's own, where their collection indexes that mark.
void considerAddingDefinitionExpressionsSkogkultur(const PlannerState& state,
                                                   pb::PBMapViewModel& map,
                                                   const std::string& global_id) {
  if (global_id.empty() || !state.orgConfig) return;
  mapparts::SetDefinitionExpressions(state.orgConfig->sync(), kParentField, global_id, map);
}

Result<pb::PBMapViewModel> SkogkulturMapViewModel(PlannerEnv& env, const PlannerStatePtr& state,
                                                  const std::string& global_id,
                                                  const std::string& knr, int64_t gnr, int64_t bnr,
                                                  const std::string& filter_coll) {
  log::Debugf(
      "SkogkulturMapViewModel(globalID '%v', knr '%v', gnr '%v', bnr '%v', filterColl '%v')",
      global_id, knr, gnr, bnr, filter_coll);
  if (!state->orgConfig) {
    log::Error("missing org config");
    return Errorf("missing org config");
  }
  const pb::Config& config = *state->orgConfig;
  const std::vector<const pb::ConfigSyncCollection*> jobs =
      orgconfig::CollectionConfigsForFeature(config.sync(), kJobsFeature);
  // Checked before jobs.front() is used below, which would be undefined on an empty vector.
  if (jobs.empty()) return Errorf("skogkultur missing in config");

  const Surroundings around = JobSurroundings(
      *state, global_id, {.Knr = knr, .Gnr = gnr, .Bnr = bnr}, jobs.front()->name());
  // Features drawn on this map get the job's id as their parent, the same field the filter below
  // tests, so they belong to the job at once.
  ASSIGN_OR_RETURN(pb::PBMapViewModel map,
                   mapparts::GenericModel(*state, around.extent, {{kParentField, global_id}}));
  *map.mutable_graphics() = {around.graphics.begin(), around.graphics.end()};
  considerAddingDefinitionExpressionsSkogkultur(*state, map, global_id);
  // The id kIncludeAllLayers keeps the local layers of the organisation's map. For other ids they
  // are cleared before the loop adds the job's own local layers; done after it, this step could
  // take those away too.
  if (global_id != kIncludeAllLayers) {
    mapmodel::RemoveLocalhostLayers(map, /*keep_add_feature_layers=*/false,
                                    orgconfig::KeepCheckerOf(config.map()));
  }
  considerAddingSensitiveArter(env, state, map);
  for (const pb::ConfigSyncCollectionChild& child : jobs.front()->children()) {
    // The parking places test comes first because its filter is narrower. Trying the general
    // function first would add the same collection by the job's id alone.
    if (addSkogkulturParkingPlacesLayer(*state, global_id, filter_coll, child, map)) {
      log::Debugf("Layer %v was added with parking places filter", child.collectionname());
    } else {
      addSkogkulturFeatureLayer(*state, global_id, filter_coll, child, map);
    }
  }
  mapparts::WarmCache(*state);
  return map;
}

ByteResult MapViewModelSK_PBMapViewModel(PlannerEnv& env, const PlannerStatePtr& state,
                                         const std::string& global_id, const std::string& knr,
                                         int64_t gnr, int64_t bnr, const std::string& filter_coll) {
  // Failures from the build, such as a configuration without a jobs collection, come out of the
  // lambda as an error and reach the user under one common message.
  Result<std::string> bytes = [&]() -> Result<std::string> {
    ASSIGN_OR_RETURN(const pb::PBMapViewModel map,
                     SkogkulturMapViewModel(env, state, global_id, knr, gnr, bnr, filter_coll));
    return wire::Encode(map);
  }();
  if (!bytes) return NewByteResultErr(bytes.error(), "Innlasting av kartmodell feilet");
  return {.Bytes = *std::move(bytes)};
}

}  // namespace ovra::planner
