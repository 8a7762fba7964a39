// Questions about the configured map, and two ways to edit it. A look-up by name sees only the
// operational layers, unless it says that it sees the background too.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "schema/messages/messages.h"

namespace ovra::orgconfig {

// Whether the type is "point", "line" or "polygon": the first in any letter case, the second
// exactly.
bool MapLayerTypeIsFeature(std::string_view type);
bool IsFeatureLayer(const pb::ConfigMapLayer& layer);

// The background, then the operational layers.
std::vector<const pb::ConfigMapLayer*> AllLayers(const pb::ConfigMap& map);

const pb::ConfigMapLayer* GetLayer(const pb::ConfigMap& map, std::string_view name);
// Looks through the background first.
const pb::ConfigMapLayer* GetLayer(const pb::Config& config, std::string_view name);

bool HasLayer(const pb::Config& config, std::string_view name);
bool IsVector(const pb::ConfigMap& map, std::string_view name);
bool IsVector(const pb::Config& config, std::string_view name);

// Whether the layer is to be kept in the background map.
bool Keep(const pb::ConfigMap& map, std::string_view name);

const pb::ConfigMapEditFeature* GetEditConfig(const pb::ConfigMap& map,
                                              std::string_view collection);
const pb::ConfigMapEditFeature* GetEditConfig(const pb::Config& config,
                                              std::string_view collection);

// The layer that the map's extent is taken from first.
std::string PrioLayer(const pb::ConfigMap& map);

// The layers, of the background too, that these requests are for; each once, in the order found.
std::vector<std::string> LayerNamesForRequests(const pb::Config& config,
                                               std::span<const std::string> urls);

pb::PBMapViewModelLayerSection ToPb(const pb::ConfigSection& section);
std::vector<pb::PBMapViewModelLayerSection> PbSections(const pb::ConfigMap& map);

// A layer's feature filter.
struct DefinitionExpression {
  std::string ColName;
  std::string Expression;

  bool operator==(const DefinitionExpression&) const = default;
};

struct DefinitionExpressions {
  std::vector<DefinitionExpression> expressions;  // Those before the failure, if there is one.
  std::optional<Error> error;
};

bool HasDefinitionExpressions(const pb::ConfigMap& map);

// Renders each layer's template over the values.
DefinitionExpressions GetDefinitionExpressions(const pb::ConfigMap& map,
                                               const std::map<std::string, std::string>& values);

// Takes the attributes that a layer's features have to carry; the local feature server is one.
class IncludeTo {
 public:
  virtual ~IncludeTo() = default;
  virtual void AddIncludeFields(std::string_view layer, const std::vector<std::string>& fields) = 0;
};

// Hands over the fields of each layer that has any. A null map is warned of.
void AddAllIncludeFields(const pb::ConfigMap* map, IncludeTo& to);

// Replaces the layer of the same name, or appends this one.
void ReplaceLayer(pb::ConfigMap& map, pb::ConfigMapLayer layer);

// Removes the layers for which MapLayerTypeIsFeature() holds.
void RemoveFeatureLayers(pb::ConfigMap& map);

}  // namespace ovra::orgconfig
