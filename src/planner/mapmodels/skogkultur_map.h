// The planner's silviculture map: the organisation's map with a layer for each child collection of
// its jobs. What is built here is the map of all jobs, which the admin map takes its planner layers
// and add-feature entries from: no job's extent, property boundaries or filters.
#pragma once

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/state.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

// Fails with "missing org config" without an organisation configuration, and with "skogkultur
// missing in config" when it names no silviculture collection; everything else that is missing is
// logged and left out. The caching proxy is asked for the map-services document and warmed for
// the organisation's layers. Threads may call this at once.
Result<pb::PBMapViewModel> SkogkulturMapViewModel(PlannerEnv& env, const PlannerStatePtr& state);

}  // namespace ovra::planner
