// A table as the host shows it. Any thread may call these. They fail only when the context ends.
#pragma once

#include "base/task/context.h"
#include "devadav/state/snapshot.h"
#include "zedavudav/contractornames/name_cache.h"
#include "zedavudav/tables/all_features.h"

namespace ovra::tables {

// One row for each measure of each job, and the filter buttons. It may wait a few seconds for the
// names of contractors.
Result<svc::TableResponse> toTableResponseSilviCultureJobsContext(
    const Context& ctx, const appstate::Snapshot& app,
    contractornames::contractorNameCache& contractors, const allFeatures& jobs);

// That, or one of plant_rows.h, as the page asks.
Result<svc::TableResponse> toTableResponseContext(const Context& ctx, const appstate::Snapshot& app,
                                                  contractornames::contractorNameCache& contractors,
                                                  const allFeatures& table,
                                                  svc::DetailsPageType page);

}  // namespace ovra::tables
