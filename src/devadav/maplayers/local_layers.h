// Puts the synced collections on a map, as layers of the local feature server. Any thread may call
// these.
#pragma once

#include <string_view>

#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::maplayers {

// Appends the collection's layer on top of all others, and answers it for further changes; null
// without a feature server. An empty title stands for the collection's name.
pb::PBMapViewModelLayer* AddFeatureLayers(const appstate::Snapshot& app,
                                          std::string_view collection, std::string_view title,
                                          pb::PBMapViewModel& map, std::string_view filter = {});

// Gives a forest owner who may see whole collections one unfiltered layer for each, in place of any
// that the map has by that name.
void applyCustomForestOwnerFeatureLayers(const appstate::Snapshot& app, pb::PBMapViewModel& map);

// Tells the feature server to return what the collection's layer document labels with. Nothing
// without a feature server or collections.
void AddIncludeFieldsForLayerInfo(const appstate::Snapshot& app, std::string_view collection);

// Tells the feature server which attributes the field app's layers read, for every company that has
// the app and whose configuration can be had. Call it before building a map.
void setupFeatureServer(const appstate::Snapshot& app);

}  // namespace ovra::maplayers
