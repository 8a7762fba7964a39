// The names under which the jobs table shows its contractors. Private to this module.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "base/task/context.h"
#include "devadav/state/snapshot.h"
#include "zedavudav/contractornames/name_cache.h"
#include "zedavudav/tables/all_features.h"

namespace ovra::tables {

inline constexpr std::string_view kWorkTeamOrgNumColumn = "special_workTeamOrgNum";

// "Askdal (100000000)" by organisation number.
using WorkTeamNames = std::unordered_map<std::string, std::string>;

// The table's contractors, from the list of organisations or else by looking each one up. Those
// that take too long are left out, and the host is told to ask for the table again when they come.
WorkTeamNames prefetchContractorNames(const Context& ctx, const appstate::Snapshot& app,
                                      contractornames::contractorNameCache& contractors,
                                      const allFeatures& jobs);

}  // namespace ovra::tables
