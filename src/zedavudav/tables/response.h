// A table as the host shows it. Any thread may call these. They fail only when the context ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/task/context.h"
#include "devadav/state/snapshot.h"
#include "zedavudav/contractornames/name_cache.h"
#include "zedavudav/tables/all_features.h"

namespace ovra::tables {

// Told of the jobs whose rows were made without a contractor's name that a lookup has found since,
// before the host is asked to fetch the table again. It is called at most once, on another thread.
using LateNamesHook = std::function<void(const std::vector<std::string>& job_global_ids)>;

// One row for each measure of each job, and the filter buttons. It may wait a few seconds for the
// names of contractors; those that come later are told to `on_late_names`, which may be null.
Result<svc::TableResponse> toTableResponseSilviCultureJobsContext(
    const Context& ctx, const appstate::Snapshot& app,
    contractornames::contractorNameCache& contractors, const allFeatures& jobs,
    const LateNamesHook& on_late_names = nullptr);

// That, or one of plant_rows.h, as the page asks.
Result<svc::TableResponse> toTableResponseContext(const Context& ctx, const appstate::Snapshot& app,
                                                  contractornames::contractorNameCache& contractors,
                                                  const allFeatures& table,
                                                  svc::DetailsPageType page,
                                                  const LateNamesHook& on_late_names = nullptr);

}  // namespace ovra::tables
