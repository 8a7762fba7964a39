// Reads and edits the layers of a finished map view model.
//
// Pointers to layers are valid until any layer is removed from the model.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "org/orgconfig/map_config.h"
#include "schema/messages/messages.h"

namespace ovra::mapmodel {

using Layers = std::vector<const pb::PBMapViewModelLayer*>;

// The base, vector, raster and feature layers, in the order of drawing. WMTS and image layers are
// not among them, here or in the functions below.
Layers AllLayers(const pb::PBMapViewModel& map);

// Those that identify may ask.
Layers IdentifyLayers(const pb::PBMapViewModel& map);
std::vector<std::string> IdentifyLayerNames(const pb::PBMapViewModel& map);

// Whether any layer with the name has identify disabled.
bool IsIdentifyDisabled(const pb::PBMapViewModel& map, std::string_view name);

bool AddFeaturesContains(const pb::PBMapViewModel& map, std::string_view collection);

// The feature layers with the name, by their position.
std::map<int, pb::PBMapViewModelLayer*> FeatureLayersForName(pb::PBMapViewModel& map,
                                                             std::string_view name);

// Inserts before `position`, or appends when that is the number of feature layers. Any position
// beyond those does nothing.
void InsertFeatureLayer(pb::PBMapViewModel& map, pb::PBMapViewModelLayer layer, int64_t position);

// Where the local feature server serves a collection.
std::string LocalFeatureLayerUrl(int port, std::string_view name);

// Appends a collection's layer, drawn on top and hidden from the layer list, and answers it.
pb::PBMapViewModelLayer& AddLocalFeatureLayer(pb::PBMapViewModel& map, std::string_view name,
                                              std::string_view definition_expression, int port);

void RemoveVectorLayers(pb::PBMapViewModel& map, std::string_view url_part);

// Removes the feature layers that the library serves itself, but for those that `keep` names (it
// may be null) and, if asked, those to which features can be added.
void RemoveLocalhostLayers(pb::PBMapViewModel& map, bool keep_add_feature_layers,
                           const orgconfig::KeepChecker& keep);

// The model as identify reads it. A null model has no layers. Nobody may change the model while the
// result is in use.
std::shared_ptr<const orgconfig::MapConfig> MapConfigOf(
    std::shared_ptr<const pb::PBMapViewModel> map, std::string org_num);

}  // namespace ovra::mapmodel
