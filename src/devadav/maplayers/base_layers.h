// The order of a map's background layers, of which the first is the one shown at first.
#pragma once

#include "schema/messages/messages.h"

namespace ovra::maplayers {

// By its title: 0 for a topographic map, 2 for aerial photographs, 1 for any other.
int jobMapBaseLayerPriority(const pb::PBMapViewModelLayer& layer);

// Sorts them by that. Those of one rank keep their order.
void prioritizeTopoBaseLayer(pb::PBMapViewModel& map);

}  // namespace ovra::maplayers
