// The silviculture work team of a job, kept on the job's end-report sub-feature: the feature of
// the collection PREFIX + "Sluttrapport" (the prefix being the first two characters of the given
// collection name) whose global id is the job's global id, "_" and the given collection name.
// Threads may call at once.
#pragma once

#include <cstdint>
#include <string_view>

#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::planner {

// The team as an encoded PBMachineTeam; nothing when there is no sub-feature or it names no team.
ByteResult GetSilviCultureTeam_PBMachineTeam(PlannerEnv& env, const PlannerStatePtr& state,
                                             std::string_view collection,
                                             std::string_view parent_global_id);

// Stores the team on the sub-feature, making it if need be. An empty organisation number keeps
// the one stored.
Status SetSilviCultureTeam(PlannerEnv& env, const PlannerStatePtr& state, std::string_view org_num,
                           std::string_view parent_global_id, std::string_view collection,
                           int64_t team_id);

}  // namespace ovra::planner
