// The names under which the jobs table shows its contractors. Private to this module.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "base/task/context.h"
#include "devadav/state/snapshot.h"
#include "zedavudav/contractornames/name_cache.h"
#include "zedavudav/tables/all_features.h"
#include "zedavudav/tables/response.h"

namespace ovra::tables {

inline constexpr std::string_view kWorkTeamOrgNumColumn = "special_workTeamOrgNum";

// "Askdal (100000000)" by organisation number.
using WorkTeamNames = std::unordered_map<std::string, std::string>;

// The table's contractors, from the list of organisations or else by looking each one up. Those
// that take too long are left out. When they come, `on_late_names` (if any) is told of the jobs
// that lacked them, and then the host is told to ask for the table again.
WorkTeamNames prefetchContractorNames(const Context& ctx, const appstate::Snapshot& app,
                                      contractornames::contractorNameCache& contractors,
                                      const allFeatures& jobs, const LateNamesHook& on_late_names);

}  // namespace ovra::tables
