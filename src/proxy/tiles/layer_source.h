// The map layers whose tiles are prepared for offline use.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "org/mapservices/server_json.h"

namespace ovra::tiles {

struct PrepLayer {
  bool IsVector = false;
  std::string Name;
  std::string URL;

  bool operator==(const PrepLayer&) const = default;
};

// A plain value.
struct LayerSource {
  std::vector<PrepLayer> Layers;
  std::shared_ptr<const mapservices::Serverjson> Services;  // Without it, no layer has limits.

  // The layers of one kind, in order.
  std::vector<PrepLayer> PrepLayers(bool vector) const;
  mapservices::ZoomLevels GetMinMaxLevelForService(std::string_view name) const;
};

}  // namespace ovra::tiles
