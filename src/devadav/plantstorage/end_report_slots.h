// The four slots in which a planting end report lists plant types. Private to this module.
#pragma once

#include "base/error/error.h"
#include "devadav/plantstorage/storage_model.h"
#include "devadav/state/snapshot.h"

namespace ovra::plantstorage {

// Gives each of the store's plant types that has none the first free slot, as long as there is
// one. That the end report cannot be stored is only logged.
Status ensureEndReportHasAllPlantTypes(const appstate::Snapshot& app,
                                       const PlantStorageModel& storage);

}  // namespace ovra::plantstorage
