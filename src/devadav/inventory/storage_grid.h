// The plant store of a job as two grid screens: the store with the plants ordered for the job and
// the plant types it holds; and, for one plant type, every registered change of its stock with
// their total and the buttons that register more. Any thread may call these.
#pragma once

#include <vector>

#include "devadav/documents/view_model.h"
#include "devadav/inventory/elements.h"
#include "devadav/plantstorage/storage_model.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"

namespace ovra::inventory {

// The route's destination names the job by "_globalId" and "collection".
results::PBByteResult advancedGridViewModelPlantStorage(const appstate::Snapshot& app,
                                                        const appdoc::Route& route);
// Its "_globalId" is the store's job, "/" and the plant type's `PlantsGlobalID`.
results::PBByteResult advancedGridViewModelPlantStorageCount(const appstate::Snapshot& app,
                                                             const appdoc::Route& route);

// The pages of a model. Counts of a change are signed as stored: added plants below 0.
appdoc::ViewModel toViewModelPlantStorage(const plantstorage::PlantStorageModel& storage,
                                          const Translator& translate);
appdoc::ViewModel toViewModelPlantStorageCount(
    const plantstorage::PlantStorageModel& storage, const plantstorage::StoragePlantType& type,
    const std::vector<plantstorage::PlantStorageDelta>& changes);

}  // namespace ovra::inventory
