// The host's operations on silviculture jobs as a whole. Any thread may call them.
#pragma once

#include <string>

#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::planner {

// The collections of all sync databases for the host, each template with the user's edit
// permissions, and each configured collection with its alias, app feature and children.
ByteResult Collections(PlannerEnv& env, const PlannerStatePtr& state);

// Takes the job and its measures off this device: local changes are pushed first, then the rows
// and their sync filters go. The server keeps them. Fails with "Feil i konfig, mangler
// 'Skogkultur' i konfigfil" without a parent collection, else with "Kunne ikke fjerne objektet.
// ERR" at the first collection that fails. A measure collection not on this device is passed over.
BoolResult RemoveSkogkulturFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                   const std::string& global_id);

}  // namespace ovra::planner
