// Which work teams carry out the measures of a job: records of their own in the synced collection
// "OQPJobAssignment", so that a measure collection may have several teams, beside the one team per
// kind of measure that a job's field names (the legacy assignment). Any thread may call these.
#pragma once

#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::planner {

struct JobAssignment {
  std::string ParentGlobalID;
  std::string SubCollection;
  std::string WorkTeamOrgNum;
  std::string WorkTeamOrgName;
};
RECORD(JobAssignment) = {FIELD(ParentGlobalID), FIELD(SubCollection), FIELD(WorkTeamOrgNum),
                         FIELD(WorkTeamOrgName)};
using JobAssignments = std::vector<JobAssignment>;

// The JSON list of the job's work teams for the measure collection: the legacy one first, then
// each record's once, of the records for that collection or for none in particular. Read problems
// are logged and shorten the list; it never fails.
ByteResult SilvicultureJobAssignments(PlannerEnv& env, const PlannerStatePtr& state,
                                      const std::string& parent_global_id,
                                      const std::string& collection);
JobAssignments fetchAllJobAssignments(PlannerEnv& env, const PlannerStatePtr& state,
                                      const std::string& parent_global_id,
                                      const std::string& collection);
std::optional<JobAssignment> fetchLegacyJobAssignment(PlannerEnv& env, const PlannerStatePtr& state,
                                                      const std::string& parent_global_id,
                                                      const std::string& collection);

// Stores the work team's record, in place of one of the same job, measures and team.
Status AssignSilvicultureJobAssignments(PlannerEnv& env, const PlannerStatePtr& state,
                                        const std::string& parent_global_id,
                                        const std::string& work_team_org_num,
                                        const std::string& collection);
// Delete the team's records of the job: those of one measure collection, with those of none in
// particular, which the lists of each show; or all of them.
Status RemoveSilvicultureJobAssignment(PlannerEnv& env, const PlannerStatePtr& state,
                                       const std::string& parent_global_id,
                                       const std::string& work_team_org_num,
                                       const std::string& collection);
Status RemoveTommerdriftJobAssignment(PlannerEnv& env, const PlannerStatePtr& state,
                                      const std::string& parent_global_id,
                                      const std::string& work_team_org_num);

// Switches of the organisation configuration.
bool IsSilvicultureJobAssignmentsEnabled(PlannerEnv& env, const PlannerStatePtr& state);
bool IsAddingGeoJsonToPurchaseOrderDisabled(PlannerEnv& env, const PlannerStatePtr& state);

}  // namespace ovra::planner
