// Which attributes the feature server returns for each collection, beyond the object id and the
// field that the layer is drawn by: those that its labels, filters and symbols read.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/task/guarded.h"
#include "model/collection/collection.h"
#include "org/orgconfig/map_layers.h"
#include "schema/messages/messages.h"

namespace ovra::ags {

class LayerInfoProvider {
 public:
  virtual ~LayerInfoProvider() = default;

  // The layer document of the collection with that name.
  virtual Result<model::LayerInfoPtr> GetLayerInfo(std::string_view layer_name) const = 0;
};

// A collection's list keeps the order of adding, holds no name twice, and never shrinks. Threads
// may share the registry, and providers are called under no lock.
class IncludeFieldRegistry : public orgconfig::IncludeTo {
 public:
  using Lists = std::map<std::string, std::vector<std::string>, std::less<>>;

  void AddIncludeField(std::string_view collection, std::string_view field);
  void AddIncludeFields(std::string_view collection,
                        const std::vector<std::string>& fields) override;

  // Adds what the layer's first label class reads. A failure of the provider is logged.
  void AddIncludeFieldsForLayerInfo(std::string_view layer_name, const LayerInfoProvider& provider);

  // For a point, line or polygon layer: adds the fields that its configuration names, and then as
  // above. Other layers are not served from here.
  void prepareForLayer(const pb::ConfigMapLayer& layer, const LayerInfoProvider& provider);
  void AddIncludeFieldsForConfig(const pb::ConfigMap& map, const LayerInfoProvider& provider);

  Lists GetIncludeFields() const { return lists_.Load(); }
  std::vector<std::string> IncludeFieldsOf(std::string_view collection) const;

 private:
  task::Guarded<Lists> lists_;
};

// For callers that have no server while nobody is logged in: null is a warning.
void AddIncludeField(IncludeFieldRegistry* server, std::string_view collection,
                     std::string_view field);

// Whether returning these fields takes more than a geometry row holds, which is the global id and
// the value that the layer is drawn by.
bool NeedsAllAttributes(const model::Collection& col,
                        const std::vector<std::string>& include_fields);

}  // namespace ovra::ags
