/*
 * Puts a configuration behind the small map interface and takes a snapshot of the layers to keep.
 * The adapter shares ownership of the message and forwards look-ups to the free functions on map
 * layers, while the checker owns copies of the names.
 */
#include "org/orgconfig/map_config.h"

#include <set>

#include "org/orgconfig/map_layers.h"

namespace ovra::orgconfig {
namespace {

class ConfiguredMap final : public MapConfig {
 public:
  explicit ConfiguredMap(std::shared_ptr<const pb::Config> config) : config_(std::move(config)) {}

  std::optional<MapLayer> GetLayer(std::string_view name) const override {
    // The qualifier is needed, as the bare name would find this member. This overload sees the
    // background too, unlike IsVector() below.
    const pb::ConfigMapLayer* layer = orgconfig::GetLayer(*config_, name);
    if (layer == nullptr) return std::nullopt;
    return MapLayer(layer->alias(), layer->name(), layer->url(), layer->identifydisabled());
  }
  std::string GetOrgNum() const override { return config_->orgnum(); }
  bool IsVector(std::string_view name) const override {
    return orgconfig::IsVector(*config_, name);
  }

 private:
  const std::shared_ptr<const pb::Config> config_;
};

}  // namespace

std::shared_ptr<const MapConfig> MapConfigOf(std::shared_ptr<const pb::Config> config) {
  return std::make_shared<ConfiguredMap>(std::move(config));
}

KeepChecker KeepCheckerOf(const pb::ConfigMap& map) {
  std::set<std::string, std::less<>> kept;
  for (const auto& layer : map.layers()) {
    // Keep() asks the first layer of that name, so a later duplicate's own flag does not count.
    if (Keep(map, layer.name())) kept.insert(layer.name());
  }
  return [kept = std::move(kept)](std::string_view name) { return kept.contains(name); };
}

}  // namespace ovra::orgconfig
