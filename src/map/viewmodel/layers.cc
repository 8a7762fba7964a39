#include "map/viewmodel/layers.h"

#include <algorithm>

#include "base/format/format.h"
#include "base/http/loopback.h"

namespace ovra::mapmodel {
namespace {

using Layer = pb::PBMapViewModelLayer;

constexpr std::string_view kLocalhost = "http://localhost:";

template <class Predicate>
void RemoveIf(google::protobuf::RepeatedPtrField<Layer>& layers, Predicate unwanted) {
  layers.erase(std::remove_if(layers.begin(), layers.end(), unwanted), layers.end());
}

int64_t SortIndexOnTop(const pb::PBMapViewModel& map) {
  const Layers layers = AllLayers(map);
  int64_t index = std::ssize(layers) + 1;
  for (const Layer* layer : layers) {
    if (layer->sortindex() > index) index = layer->sortindex() + 1;
  }
  return index;
}

class ViewModelConfig final : public orgconfig::MapConfig {
 public:
  ViewModelConfig(std::shared_ptr<const pb::PBMapViewModel> map, std::string org_num)
      : map_(std::move(map)), org_num_(std::move(org_num)) {}

  std::optional<orgconfig::MapLayer> GetLayer(std::string_view name) const override {
    for (const Layer* layer : AllLayers(*map_)) {
      if (layer->name() != name) continue;
      return orgconfig::MapLayer(layer->alias(), layer->name(), layer->url(),
                                 layer->identifydisabled());
    }
    return std::nullopt;
  }

  std::string GetOrgNum() const override { return org_num_; }

  bool IsVector(std::string_view name) const override {
    return std::ranges::any_of(map_->vectorlayers(),
                               [&](const Layer& layer) { return layer.name() == name; });
  }

 private:
  const std::shared_ptr<const pb::PBMapViewModel> map_;
  const std::string org_num_;
};

}  // namespace

Layers AllLayers(const pb::PBMapViewModel& map) {
  Layers layers;
  for (const auto* list :
       {&map.baselayers(), &map.vectorlayers(), &map.rasterlayers(), &map.featurelayers()}) {
    for (const Layer& layer : *list) layers.push_back(&layer);
  }
  std::ranges::stable_sort(layers, {}, &Layer::sortindex);
  return layers;
}

Layers IdentifyLayers(const pb::PBMapViewModel& map) {
  Layers layers = AllLayers(map);
  std::erase_if(layers, [](const Layer* layer) { return layer->identifydisabled(); });
  return layers;
}

std::vector<std::string> IdentifyLayerNames(const pb::PBMapViewModel& map) {
  std::vector<std::string> names;
  for (const Layer* layer : IdentifyLayers(map)) names.push_back(layer->name());
  return names;
}

bool IsIdentifyDisabled(const pb::PBMapViewModel& map, std::string_view name) {
  return std::ranges::any_of(AllLayers(map), [&](const Layer* layer) {
    return layer->name() == name && layer->identifydisabled();
  });
}

bool AddFeaturesContains(const pb::PBMapViewModel& map, std::string_view collection) {
  return std::ranges::any_of(map.addfeatures(),
                             [&](const auto& entry) { return entry.collection() == collection; });
}

std::map<int, Layer*> FeatureLayersForName(pb::PBMapViewModel& map, std::string_view name) {
  std::map<int, Layer*> found;
  for (int i = 0; i < map.featurelayers_size(); ++i) {
    if (map.featurelayers(i).name() == name) found[i] = map.mutable_featurelayers(i);
  }
  return found;
}

void InsertFeatureLayer(pb::PBMapViewModel& map, Layer layer, int64_t position) {
  auto& layers = *map.mutable_featurelayers();
  if (position < 0 || position > layers.size()) return;
  layers.Add(std::move(layer));
  std::rotate(layers.pointer_begin() + position, layers.pointer_end() - 1, layers.pointer_end());
}

std::string LocalFeatureLayerUrl(int port, std::string_view name) {
  return Sprintf("%s/%s", http::LoopbackOrigin(port), name);
}

Layer& AddLocalFeatureLayer(pb::PBMapViewModel& map, std::string_view name,
                            std::string_view definition_expression, int port) {
  const int64_t sort_index = SortIndexOnTop(map);
  Layer& layer = *map.add_featurelayers();
  layer.set_name(std::string(name));
  layer.set_alias(std::string(name));
  layer.set_url(LocalFeatureLayerUrl(port, name));
  layer.set_minlevel(4);
  layer.set_minscale(5'120'000);
  layer.set_maxlevel(17);
  layer.set_maxscale(625);
  layer.set_hidefromlayerlist(true);
  layer.set_defaultopacity(1.0);
  layer.set_definitionexpression(std::string(definition_expression));
  layer.set_sortindex(sort_index);
  return layer;
}

void RemoveVectorLayers(pb::PBMapViewModel& map, std::string_view url_part) {
  RemoveIf(*map.mutable_vectorlayers(),
           [&](const Layer& layer) { return layer.url().contains(url_part); });
}

void RemoveLocalhostLayers(pb::PBMapViewModel& map, bool keep_add_feature_layers,
                           const orgconfig::KeepChecker& keep) {
  RemoveIf(*map.mutable_featurelayers(), [&](const Layer& layer) {
    if (!layer.url().starts_with(kLocalhost)) return false;
    if (keep_add_feature_layers && AddFeaturesContains(map, layer.name())) return false;
    return !keep || !keep(layer.name());
  });
}

std::shared_ptr<const orgconfig::MapConfig> MapConfigOf(
    std::shared_ptr<const pb::PBMapViewModel> map, std::string org_num) {
  if (!map) map = std::make_shared<const pb::PBMapViewModel>();
  return std::make_shared<const ViewModelConfig>(std::move(map), std::move(org_num));
}

}  // namespace ovra::mapmodel
