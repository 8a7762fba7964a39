// The two tables of plant storage. They fail only when the context ends. Any thread may call these.
#pragma once

#include "base/task/context.h"
#include "devadav/state/snapshot.h"
#include "zedavudav/tables/all_features.h"

namespace ovra::tables {

// The storage places by region and nickname, each with the number of plants that it holds.
Result<svc::TableResponse> toTableResponsePlantStorageContext(const Context& ctx,
                                                              const appstate::Snapshot& app,
                                                              const allFeatures& places);

// The changes of one place's counts, with the type of plant as an extra column.
Result<svc::TableResponse> toTableResponsePlantDeltasContext(const Context& ctx,
                                                             const appstate::Snapshot& app,
                                                             const allFeatures& deltas);

}  // namespace ovra::tables
