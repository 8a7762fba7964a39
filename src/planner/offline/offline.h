// The planner's map areas prepared for offline use, whose tiles are kept in the caching proxy's
// map cache under the area's id, and whose list is the key/value item "offline_areas". Threads may
// call at once.
#pragma once

#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::planner {

inline constexpr char kOfflineAreasKey[] = "offline_areas";

// Deletes every cached map tile, then the list of prepared areas. Fails with "sletting feilet";
// the list stays when the tiles could not be deleted.
BoolResult DeleteAllCachedMapData(PlannerEnv& env, const PlannerStatePtr& state);

}  // namespace ovra::planner
