// Job assignments: the records by which a planner hands a job to a contractor's work team. They are
// the features of one synced collection. Any thread may call these.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/task/context.h"
#include "model/records/job_records.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::assignments {

using model::OQPJobAssignment;
using syncdbs::SyncDbs;
using JobAssignments = std::vector<OQPJobAssignment>;

inline constexpr std::string_view kJobAssignmentCollection = "OQPJobAssignment";

// The collection's database, never null. One that exists is answered as it is; a new one is synced
// and indexed first. A null registry is an error.
Result<syncdbs::SyncClientDatabasePtr> EnsureJobAssignmentsDbExist(const Context& ctx, SyncDbs* dbs,
                                                                   bool disable_push);

// The first with that id, or an EmptyResult error. A contractor order's id is the global id.
Result<OQPJobAssignment> JobAssignmentsForContractorID(const SyncDbs& dbs,
                                                       std::string_view contractor_order_id);
Result<OQPJobAssignment> JobAssignmentsForServiceOrderID(const SyncDbs& dbs,
                                                         std::string_view service_order_id);
Result<OQPJobAssignment> JobAssignmentsForHeadID(const SyncDbs& dbs, std::string_view head_id);

// These, and all below, create the index that they need when it is missing.
Result<JobAssignments> JobAssignmentsForPlannerOrgNum(const SyncDbs& dbs, std::string_view org_num);
Result<JobAssignments> JobAssignmentsForParentGlobalID(const SyncDbs& dbs,
                                                       std::string_view job_global_id);

// The stored one with the same job, sub-collection, work team and job type.
Result<std::optional<OQPJobAssignment>> JobAssignmentExists(const SyncDbs& dbs,
                                                            const OQPJobAssignment& assignment);

// Gives the record its global id and stamps, and stores it. It takes the place, the id and the
// creation stamp of the one that JobAssignmentExists finds, so there are never two.
Status AssignJob(const SyncDbs& dbs, OQPJobAssignment& assignment);

// Delete the job's assignments to the work team: those of one sub-collection (and those of none in
// particular, which stand for each), or all. That there is none is fine.
Status RemoveSilvicultureJobAssignment(const SyncDbs& dbs, std::string_view job_global_id,
                                       std::string_view work_team_org_num,
                                       std::string_view sub_collection);
Status RemoveTommerdriftJobAssignment(const SyncDbs& dbs, std::string_view job_global_id,
                                      std::string_view work_team_org_num);
// Deletes the one assignment with this global id; that there is none is fine.
Status RemoveJobAssignment(const SyncDbs& dbs, std::string_view global_id);

}  // namespace ovra::assignments
