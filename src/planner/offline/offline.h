// The planner's map areas prepared for offline use, whose tiles are kept in the caching proxy's
// map cache under the area's id, and whose list is the key/value item "offline_areas". Threads may
// call at once.
#pragma once

#include <string>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

inline constexpr char kOfflineAreasKey[] = "offline_areas";

// Deletes every cached map tile, then the list of prepared areas. Fails with "sletting feilet";
// the list stays when the tiles could not be deleted.
// The stored list, empty when nothing was prepared.
Result<pb::PBPrepareOfflineList> preparedOfflineAreas(PlannerEnv& env,
                                                      const PlannerStatePtr& state);

// Records a finished area: it replaces the entry of the same id in its place, or is appended.
// Recordings at once are serialized by the env's offline-areas lock, so none is lost.
Status persistPreparedOfflineArea(PlannerEnv& env, const PlannerStatePtr& state,
                                  const pb::PBPrepareOffline& area);

// The stored list's bytes as they are; empty when nothing was prepared.
ByteResult PreparedOfflineAreas_PBPrepareOfflineList(PlannerEnv& env, const PlannerStatePtr& state);

// Deletes the area's map tiles, then its entry. Only rows of the map cache with that tag are
// deleted, and an empty id deletes no tiles: every untagged row of the store has the empty tag.
// When the list cannot be changed, the tiles are gone and the entry stays.
BoolResult DeleteFromPreparedOffline(PlannerEnv& env, const PlannerStatePtr& state,
                                     const std::string& area_id);

BoolResult DeleteAllCachedMapData(PlannerEnv& env, const PlannerStatePtr& state);

}  // namespace ovra::planner
