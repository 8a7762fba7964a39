/*
 * Adds feature layers to a map that are served by the login's local feature server, and tells that
 * server which fields to include for them. Layers for collections shown in full replace the map's
 * own layers of the same name. The server is the condition for adding a layer or registering
 * fields: without one, those functions return early. Field lists need layer descriptions, which
 * the server gets through a small adapter over the sync databases.
 */
#include "devadav/maplayers/local_layers.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "base/text/lists.h"
#include "devadav/joblayer/labels.h"
#include "devadav/joblayer/measures.h"
#include "devadav/joblayer/rewriter.h"
#include "devadav/jobs/company.h"
#include "geo/tiling/map_server_info.h"
#include "map/viewmodel/layers.h"

namespace ovra::maplayers {
namespace {

using Layer = pb::PBMapViewModelLayer;

constexpr int64_t kMinLevel = 5;
constexpr int64_t kMaxLevel = 19;

// Built on first use and never destroyed, so the reference stays valid for the life of the
// process.
const tiling::MapServerInfo& TileScheme() {
  static const auto* const scheme =
      new tiling::MapServerInfo(tiling::ReadMapServerInfoForWKID(geometry::kWkid25833));
  return *scheme;
}

// One above the highest index in any of the six lists, since they share one order. Indexes 0, 3
// and 7 give 8, and a map without layers gives 0.
int64_t NextSortIndex(const pb::PBMapViewModel& map) {
  int64_t next = 0;
  for (const auto* layers : {&map.baselayers(), &map.vectorlayers(), &map.rasterlayers(),
                             &map.wmtslayers(), &map.imagelayers(), &map.featurelayers()}) {
    for (const Layer& layer : *layers) next = std::max(next, layer.sortindex() + 1);
  }
  return next;
}

std::vector<std::string> CollectionsShownInFull(const appstate::Login& login) {
  std::vector<std::string> names;
  for (const syncconfig::AllFeatureAccessConfig& access : login.allAccessConfigs) {
    // Collections that are only synced get no map layer.
    if (access.SyncOnly) continue;
    names.insert(names.end(), access.Collections.begin(), access.Collections.end());
  }
  // Two access configs may name the same collection, which would otherwise be added as two layers.
  return text::Unique(names);
}

// The name is only a title, so when the collection cannot be looked up its key serves instead.
std::string FeatureClassName(const appstate::Snapshot& app, const std::string& collection) {
  if (app.SyncDbs() == nullptr) return collection;
  const Result<model::CollectionPtr> col = app.SyncDbs()->CollectionNamed(collection);
  return col ? (*col)->Name : collection;
}

// Keeps a reference and no copy, so it must not outlive the databases it was made from.
class RegistryLayers final : public ags::LayerInfoProvider {
 public:
  explicit RegistryLayers(const syncdbs::SyncDbs& dbs) : dbs_(dbs) {}

  Result<model::LayerInfoPtr> GetLayerInfo(std::string_view layer_name) const override {
    return dbs_.GetLayerInfo(layer_name);
  }

 private:
  const syncdbs::SyncDbs& dbs_;
};

}  // namespace

// The layer returned belongs to the map. Without a feature server the result is null and the map
// is left as it was.
Layer* AddFeatureLayers(const appstate::Snapshot& app, std::string_view collection,
                        std::string_view title, pb::PBMapViewModel& map, std::string_view filter) {
  const auto& server = app.login().FeatureServer;
  if (!server) return nullptr;

  // Taken before the new layer is added, because that layer would count with its own index 0: in
  // an empty map the result would be 1 and not 0.
  const int64_t sort_index = NextSortIndex(map);
  Layer* layer = map.add_featurelayers();
  layer->set_name(std::string(collection));
  layer->set_url(mapmodel::LocalFeatureLayerUrl(server->Port(), collection));
  layer->set_alias(std::string(title.empty() ? collection : title));
  layer->set_minlevel(kMinLevel);
  layer->set_minscale(TileScheme().ScaleForLevel(kMinLevel, /*default_to_first=*/true));
  layer->set_maxlevel(kMaxLevel);
  layer->set_maxscale(TileScheme().ScaleForLevel(kMaxLevel));
  layer->set_definitionexpression(std::string(filter));
  layer->set_sortindex(sort_index);
  return layer;
}

void applyCustomForestOwnerFeatureLayers(const appstate::Snapshot& app, pb::PBMapViewModel& map) {
  const std::vector<std::string> collections = CollectionsShownInFull(app.login());

  auto& layers = *map.mutable_featurelayers();
  const auto is_replaced = [&](const Layer& layer) {
    if (!text::ContainsString(collections, layer.name())) return false;
    log::Debugf("AFA removed map layer%v", layer.name());
    return true;
  };
  // The old layers must go before the new ones are added, since the new ones carry the same names
  // and would be removed with them.
  layers.erase(std::remove_if(layers.begin(), layers.end(), is_replaced), layers.end());

  for (const std::string& collection : collections) {
    log::Debugf("AFA added map layer %v", collection);
    AddFeatureLayers(app, collection, FeatureClassName(app, collection), map);
  }
}

void AddIncludeFieldsForLayerInfo(const appstate::Snapshot& app, std::string_view collection) {
  const auto& server = app.login().FeatureServer;
  if (!server || app.SyncDbs() == nullptr) return;
  server->AddIncludeFieldsForLayerInfo(collection, RegistryLayers(*app.SyncDbs()));
}

void setupFeatureServer(const appstate::Snapshot& app) {
  const auto& server = app.login().FeatureServer;
  if (!server) return;

  for (const std::string& prefix : joblayer::FieldAppPrefixes()) {
    const Result<orgconfig::ConfigPtr> config = jobs::orgConfig(app, prefix);
    // A prefix without a config is skipped with a warning, and the remaining prefixes are still
    // set up.
    if (!config) {
      log::Warnf("Unable to get config for prefix '%s': %v", prefix, config.error());
      continue;
    }
    server->AddIncludeFieldsForConfig((*config)->map(), RegistryLayers(*app.SyncDbs()));
    // The jobs collection is named by the prefix and a fixed suffix, and not every login need have
    // it, so it is checked first.
    if (const std::string name = prefix + joblayer::kJobsSuffix; jobs::HasCollection(app, name)) {
      server->AddIncludeFields(name, joblayer::raravadadedIncludeFields());
    }
  }
}

}  // namespace ovra::maplayers
