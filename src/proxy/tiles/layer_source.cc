/*
 * Picks layers by kind from a copy of the list, and looks up zoom limits, giving default ones when
 * there are no services.
 */
#include "proxy/tiles/layer_source.h"

namespace ovra::tiles {

std::vector<PrepLayer> LayerSource::PrepLayers(bool vector) const {
  std::vector<PrepLayer> layers = Layers;
  std::erase_if(layers, [&](const PrepLayer& layer) { return layer.IsVector != vector; });
  return layers;
}

mapservices::ZoomLevels LayerSource::GetMinMaxLevelForService(std::string_view name) const {
  return Services != nullptr ? Services->GetMinMaxLevelForService(name) : mapservices::ZoomLevels{};
}

}  // namespace ovra::tiles
