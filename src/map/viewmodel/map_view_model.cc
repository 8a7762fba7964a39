#include "map/viewmodel/map_view_model.h"

#include <vector>

#include "base/http/loopback.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "geo/tiling/map_server_info.h"
#include "map/viewmodel/layer_fetches.h"
#include "map/viewmodel/layers.h"
#include "model/presentation/descriptions.h"
#include "org/orgconfig/map_layers.h"

namespace ovra::mapmodel {
namespace {

using LayerList = google::protobuf::RepeatedPtrField<pb::PBMapViewModelLayer>;

constexpr double kDefaultFreeHandPointDistance = 3.0;
constexpr int64_t kSortIndexStep = 10;

// The default is the whole of the raster scheme.
struct ZoomRange {
  int64_t min_level = 0;
  int64_t max_level = 21;
  double min_scale = 81'920'000;
  double max_scale = 39.0625;
};

std::shared_ptr<const mapservices::Serverjson> ServicesOrNull(proxy::CacheServer& cache) {
  const Result<mapservices::ServerDocument> document = cache.ServerJSON();
  if (document) return document->parsed;
  log::Warnf("Unable to fetch serer json: %v", document.error());
  return nullptr;
}

// Maps the configured layers of one model.
class LayerMapper {
 public:
  LayerMapper(proxy::CacheServer& cache, const MapViewOptions& options)
      : cache_(cache), options_(options), services_(ServicesOrNull(cache)) {}

  pb::PBMapViewModelLayer Map(const pb::ConfigMapLayer& config) const {
    pb::PBMapViewModelLayer layer;
    layer.set_name(config.name());
    layer.set_alias(Alias(config));
    layer.set_url(Url(config));

    const ZoomRange zoom = Zoom(config);
    layer.set_minlevel(zoom.min_level);
    layer.set_maxlevel(zoom.max_level);
    layer.set_minscale(zoom.min_scale);
    layer.set_maxscale(zoom.max_scale);

    layer.set_defaultopacity(config.has_defaultopacity() ? config.defaultopacity() : 1.0);
    layer.set_minopacity(config.minopacity());
    layer.set_hidefromlayerlist(config.hidefromlayerlist());
    layer.set_identifydisabled(config.identifydisabled());
    layer.set_layerid(config.layerid());
    layer.set_sectionid(static_cast<int32_t>(config.section()));
    layer.set_preview(FetchPreview(cache_, config.preview()));
    layer.set_oldestverifiedsyncdate(OldestVerifiedSyncDate(cache_, config.statusurl()));
    return layer;
  }

 private:
  std::string Url(const pb::ConfigMapLayer& config) const {
    if (orgconfig::MapLayerTypeIsFeature(config.type())) {
      return LocalFeatureLayerUrl(options_.feature_server_port, config.name());
    }
    const std::string via_proxy =
        Sprintf("%s/%s/", http::LoopbackOrigin(cache_.Port(proxy::kMapCache)), proxy::kMapCache);
    return proxy::UrlViaProxy(config.url(), via_proxy);
  }

  ZoomRange Zoom(const pb::ConfigMapLayer& config) const {
    if (!services_) return {};
    const mapservices::ZoomLevels levels = services_->GetMinMaxLevelForService(config.name());
    // The type that files the layer among the vector layers picks its scheme.
    const tiling::MapServerInfo& scheme =
        text::EqualFold(config.type(), "vector") ? vector_scheme_ : scheme_;
    // No positive maximum from the service or the document sets none, as for the offline tiles.
    ZoomRange zoom{.min_level = config.minlevel() > 0 ? config.minlevel() : levels.min};
    if (levels.max > 0) zoom.max_level = levels.max;
    zoom.min_scale = scheme.ScaleForLevel(zoom.min_level, /*default_to_first=*/true);
    zoom.max_scale = scheme.ScaleForLevel(zoom.max_level);
    if (config.minscale() > 0) {
      zoom.min_scale = config.minscale();
      zoom.min_level = scheme.LevelForScale(config.minscale());
    }
    log::Debugf("Min level and scale for %v is %v %v", config.name(), zoom.min_level,
                zoom.min_scale);
    return zoom;
  }

  std::string Alias(const pb::ConfigMapLayer& config) const {
    return text::FirstNonEmpty(
        {CollectionAlias(config), Translation(config), config.alias(), config.name()});
  }

  std::string_view Translation(const pb::ConfigMapLayer& config) const {
    for (const pb::MapLayerTranslation& entry : config.translations()) {
      if (entry.language() == options_.language && !entry.value().empty()) return entry.value();
    }
    return "";
  }

  // What a feature layer's collection calls itself in the language, if that is more than its name.
  std::string CollectionAlias(const pb::ConfigMapLayer& config) const {
    if (!orgconfig::MapLayerTypeIsFeature(config.type()) || options_.language.empty() ||
        options_.databases == nullptr) {
      return "";
    }
    const auto db = options_.databases->DatabaseForCollection(config.name());
    const model::CollectionPtr col = db ? (*db)->GetTheCollection().value_or(nullptr) : nullptr;
    const model::LayerInfoPtr info = col ? col->CachedInfo() : nullptr;
    if (!info) return "";
    const std::string& alias = info->TranslatedAlias(options_.language);
    return alias == info->Name ? "" : alias;
  }

  proxy::CacheServer& cache_;
  const MapViewOptions& options_;
  const std::shared_ptr<const mapservices::Serverjson> services_;
  const tiling::MapServerInfo scheme_ = tiling::ReadMapServerInfoForWKID(geometry::kWkid25833);
  const tiling::MapServerInfo vector_scheme_ =
      tiling::ReadMapServerInfoForWKID(geometry::kWkid25833, /*vector_tiles=*/true);
};

// Null for a type that the host cannot draw.
LayerList* ListForType(pb::PBMapViewModel& map, std::string_view type) {
  if (text::EqualFold(type, "raster")) return map.mutable_rasterlayers();
  if (orgconfig::MapLayerTypeIsFeature(type)) return map.mutable_featurelayers();
  if (text::EqualFold(type, "vector")) return map.mutable_vectorlayers();
  if (text::EqualFold(type, "wmts")) return map.mutable_wmtslayers();
  return nullptr;
}

void AddLayers(const pb::ConfigMap& config, const LayerMapper& mapper, pb::PBMapViewModel& map) {
  for (const pb::ConfigMapLayer& layer : config.background()) {
    *map.add_baselayers() = mapper.Map(layer);
  }
  int64_t sort_index = 0;
  for (const pb::ConfigMapLayer& layer : config.layers()) {
    sort_index += kSortIndexStep;
    LayerList* list = ListForType(map, layer.type());
    if (list == nullptr) {
      log::Warnf("Unknown layer type %v", layer.type());
      continue;
    }
    pb::PBMapViewModelLayer& added = *list->Add() = mapper.Map(layer);
    added.set_sortindex(sort_index);
  }
}

Result<pb::PBMapAddFeatureCollection> AddFeatureCollection(const pb::ConfigMapAddFeature& entry,
                                                           const MapViewOptions& options) {
  const std::string& name = entry.collection();
  ASSIGN_OR_RETURN(const auto db, options.databases->DatabaseForCollection(name),
                   "AddFeatCol was unable to get collection %v", name);
  ASSIGN_OR_RETURN(const model::CollectionPtr col, db->GetTheCollection(),
                   "AddFeatCol to get collection %v", name);
  if (!col) return Errorf("AddFeatCol DB is nil for %v", name);
  ASSIGN_OR_RETURN(pb::PBMapAddFeatureCollection choices, model::PBMapAddFeatureCollection(*col),
                   "AddFeatCol unable to get map feature collection for %v", name);

  choices.set_displayname(entry.displayname());
  const model::LayerInfoPtr info = col->CachedInfo();
  if (info && !options.language.empty() && !entry.displayname().empty()) {
    choices.set_displayname(
        text::FirstNonEmpty({info->TranslatedAlias(options.language), entry.displayname()}));
  }
  *choices.mutable_defaultrecenttypes() = entry.defaultrecenttypes();
  return choices;
}

std::string DescribeTypes(const pb::PBMapAddFeatureCollection& choices) {
  std::vector<std::string> types;
  for (const auto& type : choices.types()) types.push_back(type.label() + ":" + type.value());
  return text::Join(types, ", ");
}

void AddFeatureCollections(const pb::ConfigMap& config, const MapViewOptions& options,
                           pb::PBMapViewModel& map) {
  if (options.databases == nullptr) {
    log::Info("AddFeatCol missing DB provider");
    return;
  }
  log::Debugf("AddFeatCol config has %v collections", config.addfeatures_size());
  for (const pb::ConfigMapAddFeature& entry : config.addfeatures()) {
    Result<pb::PBMapAddFeatureCollection> choices = AddFeatureCollection(entry, options);
    if (!choices) {
      log::Error(choices.error());
      continue;
    }
    log::Debugf("AddFeatCol adding col %v: %v", entry.collection(), DescribeTypes(*choices));
    *map.add_addfeatures() = *std::move(choices);
  }
}

}  // namespace

pb::PBMapViewModel MapViewModel(const pb::ConfigMap& map, proxy::CacheServer& cache,
                                const MapViewOptions& options) {
  pb::PBMapViewModel view;
  AddFeatureCollections(map, options, view);
  for (const pb::ConfigSection& section : map.sections()) {
    *view.add_sections() = orgconfig::ToPb(section);
  }
  if (options.extent) *view.mutable_extent() = *options.extent;
  view.mutable_newfeaturedefaults()->insert(options.new_feature_defaults.begin(),
                                            options.new_feature_defaults.end());
  AddLayers(map, LayerMapper(cache, options), view);
  view.set_freehandpointdistance(map.freehandpointdistance() > 0 ? map.freehandpointdistance()
                                                                 : kDefaultFreeHandPointDistance);
  return view;
}

}  // namespace ovra::mapmodel
