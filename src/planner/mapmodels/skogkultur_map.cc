#include "planner/mapmodels/skogkultur_map.h"

#include <string>
#include <vector>

#include "base/log/log.h"
#include "map/viewmodel/layers.h"
#include "map/viewmodel/map_view_model.h"
#include "map/viewmodel/offline.h"
#include "org/orgconfig/map_config.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/planner/language.h"

namespace ovra::planner {
namespace {

constexpr char kJobsFeature[] = "Skogkultur";

// The value as an SQL string literal.
std::string Literal(std::string_view value) {
  std::string literal = "'";
  for (char c : value) {
    literal += c;
    if (c == '\'') literal += '\'';
  }
  return literal + "'";
}

// A layer without a renderer field cannot be drawn.
bool isCollectionMissingRenderer(const syncdbs::SyncDbs& dbs, const std::string& collection) {
  if (const Result<syncdbs::SyncClientDatabasePtr> db = dbs.GetSyncDb(collection); !db) {
    log::Warnf("Unable to get db for %v: %v", collection, db.error());
    return true;
  }
  const Result<model::LayerInfoPtr> info = dbs.GetLayerInfo(collection);
  return info && *info && (*info)->DrawingInfo.Renderer.Field1.empty();
}

// Each child collection of the jobs, shown for the job given, which here is none.
void addSkogkulturFeatureLayers(const PlannerState& state, const pb::ConfigSyncCollection& jobs,
                                const std::string& job_global_id, pb::PBMapViewModel& map) {
  const int port = state.featureServer ? state.featureServer->Port() : 0;
  for (const pb::ConfigSyncCollectionChild& child : jobs.children()) {
    if (state.syncDbs && isCollectionMissingRenderer(*state.syncDbs, child.collectionname())) {
      continue;
    }
    mapmodel::AddLocalFeatureLayer(map, child.collectionname(),
                                   child.referencefield() + "=" + Literal(job_global_id), port);
  }
}

}  // namespace

Result<pb::PBMapViewModel> SkogkulturMapViewModel(PlannerEnv& /*env*/,
                                                  const PlannerStatePtr& state) {
  const std::string job_global_id;
  log::Debugf(
      "SkogkulturMapViewModel(globalID '%v', knr '%v', gnr '%v', bnr '%v', filterColl '%v')",
      job_global_id, "", 0, 0, "");
  if (!state->orgConfig) {
    log::Error("missing org config");
    return Errorf("missing org config");
  }
  const pb::Config& config = *state->orgConfig;
  const std::vector<const pb::ConfigSyncCollection*> jobs =
      orgconfig::CollectionConfigsForFeature(config.sync(), kJobsFeature);
  if (jobs.empty()) return Errorf("skogkultur missing in config");
  log::Infof("Missing gbnr for %v in %v", job_global_id, jobs.front()->name());
  if (!state->cacheServer) return Errorf("the caching proxy is not running");

  const StringResult language = GetLanguage(state->cacheServer.get());
  pb::PBMapViewModel map = mapmodel::MapViewModel(
      config.map(), *state->cacheServer,
      {.new_feature_defaults = {{"_parentGlobalId", job_global_id}},
       .databases = state->syncDbs.get(),
       .feature_server_port = state->featureServer ? state->featureServer->Port() : 0,
       .language = language.Success});
  mapmodel::RemoveLocalhostLayers(map, /*keep_add_feature_layers=*/false,
                                  orgconfig::KeepCheckerOf(config.map()));
  addSkogkulturFeatureLayers(*state, *jobs.front(), job_global_id, map);
  if (state->syncDbs)
    mapmodel::PrepCacheForOfflineMapping(config.map(), *state->cacheServer, *state->syncDbs);
  return map;
}

}  // namespace ovra::planner
