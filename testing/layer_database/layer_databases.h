// Several collections' databases by name, as the map, identify and the feature server are given
// them.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "model/stored/feature_database.h"
#include "store/queries/as_feature_database.h"
#include "testing/layer_database/layer_database.h"

namespace ovra::fixture {

// Add them all before threads share it.
class LayerDatabases final : public model::DbProvider {
 public:
  LayerDatabase& Add(const featurelayer::FeatureLayerInfo& layer,
                     const std::vector<std::string>& indexed_fields = {}) {
    return by_name_.try_emplace(layer.Name, CollectionOf(layer), indexed_fields).first->second;
  }

  Result<std::shared_ptr<model::FeatureDatabase>> DatabaseForCollection(
      std::string_view name) const override {
    const auto found = by_name_.find(name);
    if (found == by_name_.end()) return Errorf("db for '%v' not found", name);
    return store::AsFeatureDatabase(found->second.shared());
  }

 private:
  std::map<std::string, LayerDatabase, std::less<>> by_name_;
};

}  // namespace ovra::fixture
