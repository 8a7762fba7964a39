/*
 * Keeps job assignments in one synced collection: opens it, looks records up, assigns jobs and
 * removes assignments. Apart from EnsureJobAssignmentsDbExist(), the functions expect the
 * collection to be open already and fail if it is not. Lookups go two ways: FirstWith() reads the
 * whole collection and compares a member, while AllWith() queries an attribute through an index
 * that it creates when needed. Assigning builds on the second way, inside a transaction, so that a
 * repeated assignment overwrites the stored record instead of adding another.
 */
#include "sync/assignments/assignments.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/crypto/random.h"
#include "base/error/kinds.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "base/value/json_util.h"
#include "store/features/ags_writes.h"
#include "store/queries/collection_reads.h"
#include "store/typed/typed_records.h"
#include "sync/features/typed_queries.h"
#include "sync/messages/filters.h"

namespace ovra::assignments {
namespace {

// These indexes are made when the database is created. The job field below and the planner's
// number are not among them; AllWith() adds those at the first lookup that needs them.
constexpr std::string_view kIndexedFields[] = {"_headId", "_serviceOrderId", "_orderId"};
constexpr std::string_view kJobField = "_parentGlobalId";

// The filter limits the collection to assignments whose _visibilityMode is "always". After an
// EmptyResult there is no client in the answer, so the database is fetched by its name; other
// errors go to the caller.
Result<syncdbs::SyncClientDatabasePtr> CreateDatabase(const Context& ctx, SyncDbs& dbs,
                                                      bool disable_push) {
  const auto added = dbs.AddSyncDatabase(
      ctx,
      {.Collection = std::string(kJobAssignmentCollection),
       .Filter = syncmessages::FilterOf(syncmessages::StringFilter("_visibilityMode", "always")),
       .DisablePush = disable_push});
  if (added) return added->client;
  // A first sync that brings nothing is no failure.
  if (added.error().As<EmptyResult>()) return dbs.GetSyncDb(kJobAssignmentCollection);
  return added.error();
}

// Scans every record and answers with the first whose member equals the value; further matches are
// not reported. No match is an EmptyResult, which lets a caller tell it from a failed read.
Result<OQPJobAssignment> FirstWith(const SyncDbs& dbs, std::string OQPJobAssignment::* member,
                                   std::string_view value, std::string not_found) {
  // Records that lack the id must not answer for an empty one.
  if (value.empty()) return NewEmptyResult(std::move(not_found));
  ASSIGN_OR_RETURN(JobAssignments all, syncfeatures::StructFeaturesForCollection<OQPJobAssignment>(
                                           dbs, kJobAssignmentCollection));
  const auto found = std::ranges::find(all, value, member);
  if (found == all.end()) return NewEmptyResult(std::move(not_found));
  return std::move(*found);
}

// Which indexes the database was given depends on the app that made it, and without one a lookup
// would find nothing. An empty value names nothing, and finds none of the records that lack one.
Result<JobAssignments> AllWith(store::Writer& db, std::string_view attribute,
                               std::string_view value) {
  if (value.empty()) return JobAssignments{};
  ASSIGN_OR_RETURN(const auto col, store::RequireCollection(db));
  const pb::PBField* field = col->FieldForName(attribute);
  // A collection without the field cannot hold a match, so this is an empty answer and no error.
  if (field == nullptr) return JobAssignments{};
  ASSIGN_OR_RETURN(const bool indexed, db.AttributeIndexExists(*field, store::IndexKind::kPlain));
  // Creating the index is a write, which is why even a plain lookup needs a Writer.
  if (!indexed) RETURN_IF_ERROR(db.CreateAttributeIndex(*field));

  ASSIGN_OR_RETURN(const auto rows, db.GetFeaturesByIndexedAttribute({}, attribute, value),
                   "unable to query %v:%v in %v", attribute, value, kJobAssignmentCollection);
  // The rows are converted as one list, so a single row with a value that does not fit its member
  // fails the lookup.
  return store::StructsForDbFeatures<OQPJobAssignment>(*col, rows);
}

// Adds the collection's name to the error. The lookups by attribute and AssignJob() come through
// here, while the removals pass the registry's own error on.
Result<syncdbs::SyncClientDatabasePtr> DatabaseToSearch(const SyncDbs& dbs) {
  ASSIGN_OR_RETURN(auto client, dbs.GetSyncDb(kJobAssignmentCollection),
                   "unable to find collection %v", kJobAssignmentCollection);
  return client;
}

// The query narrows by job, and the team is sorted out in memory. The job id is compared once
// more, exactly, so the result does not hang on how the query matches text. An empty job id finds
// nothing, while an empty team number is compared like any other.
Result<JobAssignments> OfJobAndTeam(store::Writer& db, std::string_view job_global_id,
                                    std::string_view work_team_org_num) {
  ASSIGN_OR_RETURN(JobAssignments found, AllWith(db, kJobField, job_global_id));
  std::erase_if(found, [&](const OQPJobAssignment& one) {
    return one.P_PARENTGLOBALID != job_global_id || one.P_WORKTEAMORGNUM != work_team_org_num;
  });
  return found;
}

// Four values make two assignments the same: job, team, sub-collection and job type. A team can
// thus hold two assignments for one job if, say, only their job types differ. Should several
// records agree on all four, the first is taken.
Result<std::optional<OQPJobAssignment>> FindSame(store::Writer& db,
                                                 const OQPJobAssignment& assignment) {
  ASSIGN_OR_RETURN(JobAssignments found,
                   OfJobAndTeam(db, assignment.P_PARENTGLOBALID, assignment.P_WORKTEAMORGNUM));
  for (OQPJobAssignment& one : found) {
    if (one.P_SUBCOLLECTION == assignment.P_SUBCOLLECTION && one.JOBTYPE == assignment.JOBTYPE) {
      return std::move(one);
    }
  }
  return std::nullopt;
}

// Logs the cause and hands it back unchanged, so that AssignJob() can return it directly. An
// assignment whose check failed is not stored, since it might duplicate one that could not be
// seen.
Error FailedCheck(const Error& cause) {
  log::Warnf("Unable to check if job assignment exists: %v", cause);
  return cause;
}

// The record as a log line may show it: the writers' client ids without their phone numbers, and
// the names of the job's owner and of the team's workers by their length.
OQPJobAssignment ForLog(OQPJobAssignment assignment) {
  // The parameter is a copy, so shortening these texts does not touch the record that gets stored.
  assignment.P_CREATEDBY = text::ClientIdForLog(assignment.P_CREATEDBY);
  assignment.P_MODIFIEDBY = text::ClientIdForLog(assignment.P_MODIFIEDBY);
  assignment.JOBNAME = text::TextSizeForLog(assignment.JOBNAME);
  assignment.P_WORKTEAMORGWORKERS = text::TextSizeForLog(assignment.P_WORKTEAMORGWORKERS);
  return assignment;
}

// Decides between overwriting and creating. The id, creation date and creator come from the
// existing record if there is one. Created at 100 by c1 and assigned again at 200 by c2, it keeps
// 100 and c1 as its creation and gets 200 and c2 as its modification.
void Stamp(OQPJobAssignment& assignment, const std::optional<OQPJobAssignment>& existing,
           const std::string& client_id, double now) {
  assignment.P_GLOBALID = existing ? existing->P_GLOBALID : crypto::NewUuid();
  assignment.P_CREATED_DATE = existing ? existing->P_CREATED_DATE : now;
  assignment.P_CREATEDBY = existing ? existing->P_CREATEDBY : client_id;
  // The dump comes before the modifier, date and geometry are set, so the log shows those three as
  // the caller passed them.
  JSONDump(ForLog(assignment),
           existing ? "Job already exists, will overwrite" : "Job does not exist, will create");
  assignment.P_MODIFIEDBY = client_id;
  assignment.P_MODIFIED_DATE = now;
  // Assignments are stored without a geometry, also when the caller's record came with one.
  assignment.SetGeometry(std::nullopt);
}

}  // namespace

// Can be called repeatedly: a database that is already open is returned as it is, and then neither
// disable_push nor the index list is applied to it.
Result<syncdbs::SyncClientDatabasePtr> EnsureJobAssignmentsDbExist(const Context& ctx, SyncDbs* dbs,
                                                                   bool disable_push) {
  if (dbs == nullptr) return log::FailureMsg("Missing SyncDbs in EnsureJobAssignmentsDbExist");
  // There are three outcomes. An error is logged and creation is tried anyway, a null pointer
  // means that the database is not open yet, and anything else is the answer.
  if (auto existing = dbs->GetSyncDbMaybe(kJobAssignmentCollection); !existing) {
    log::Errorf("Error getting OQPJobAssignment db: %v", existing.error());
  } else if (*existing != nullptr) {
    return existing;
  }

  auto client = CreateDatabase(ctx, *dbs, disable_push);
  if (!client) {
    return log::Failuref(client.error(),
                         "OQCL Unable to create local sync db for the OvraGIS client");
  }
  for (const std::string_view field : kIndexedFields) {
    if (const Status indexed = (*client)->db().CreateAttributeIndexForFieldName(field); !indexed) {
      return log::Failuref(indexed.error(),
                           "OQCL Unable to create local index %v for the OvraGIS client", field);
    }
  }
  return client;
}

Result<OQPJobAssignment> JobAssignmentsForContractorID(const SyncDbs& dbs,
                                                       std::string_view contractor_order_id) {
  // The contractor's order id is compared with the assignment's own global id.
  return FirstWith(dbs, &OQPJobAssignment::P_GLOBALID, contractor_order_id,
                   Sprintf("No job assignment for contractor order %v", contractor_order_id));
}

Result<OQPJobAssignment> JobAssignmentsForServiceOrderID(const SyncDbs& dbs,
                                                         std::string_view service_order_id) {
  return FirstWith(dbs, &OQPJobAssignment::P_SERVICEORDERID, service_order_id,
                   Sprintf("No job assignment for serviceOrderId %v", service_order_id));
}

Result<OQPJobAssignment> JobAssignmentsForHeadID(const SyncDbs& dbs, std::string_view head_id) {
  return FirstWith(dbs, &OQPJobAssignment::P_HEADID, head_id,
                   Sprintf("No job assignment for headId '%v'", head_id));
}

Result<JobAssignments> JobAssignmentsForPlannerOrgNum(const SyncDbs& dbs,
                                                      std::string_view org_num) {
  ASSIGN_OR_RETURN(const auto client, DatabaseToSearch(dbs));
  // The attribute has no leading underscore, unlike the others searched here. The first call may
  // take longer, as it can have to build the index.
  return AllWith(client->db(), "plannerOrgNum", org_num);
}

Result<JobAssignments> JobAssignmentsForParentGlobalID(const SyncDbs& dbs,
                                                       std::string_view job_global_id) {
  ASSIGN_OR_RETURN(const auto client, DatabaseToSearch(dbs));
  return AllWith(client->db(), kJobField, job_global_id);
}

// An answer without a value means that there is no such assignment; an error means that it could
// not be found out. The answer can be outdated once it is given, so AssignJob() does its own check
// and does not rely on this one.
Result<std::optional<OQPJobAssignment>> JobAssignmentExists(const SyncDbs& dbs,
                                                            const OQPJobAssignment& assignment) {
  ASSIGN_OR_RETURN(const auto client, DatabaseToSearch(dbs));
  return FindSame(client->db(), assignment);
}

// The caller's record is both input and output: it receives the id, dates and writers. They are
// set before the insert, so the record has changed even if the insert then fails.
Status AssignJob(const SyncDbs& dbs, OQPJobAssignment& assignment) {
  const auto client = DatabaseToSearch(dbs);
  if (!client) return FailedCheck(client.error());
  // One transaction, or two calls at once would both find nothing and store one each.
  return (*client)->db().Transact("AssignJob", [&](store::Writer& tx) -> Status {
    // The search runs on the transaction's writer and not on the client's database, which puts the
    // check, a possible new index and the insert into the same transaction.
    const auto existing = FindSame(tx, assignment);
    if (!existing) return FailedCheck(existing.error());
    Stamp(assignment, *existing, dbs.ClientId(), oqtime::EpochD(dbs.clock()));
    // The global id decides what is written: an id taken over from an existing record replaces
    // that record, and a new one adds a record.
    return store::InsertModelNoGeom(tx, assignment, assignment.P_GLOBALID);
  });
}

// With the sub-collection "A", the team's records for "A" and those without any are deleted, and
// one for "B" stays. Finding nothing to delete counts as success.
Status RemoveSilvicultureJobAssignment(const SyncDbs& dbs, std::string_view job_global_id,
                                       std::string_view work_team_org_num,
                                       std::string_view sub_collection) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(kJobAssignmentCollection));
  ASSIGN_OR_RETURN(const std::string client_id, client->db().GetClientId());
  ASSIGN_OR_RETURN(const auto found, OfJobAndTeam(client->db(), job_global_id, work_team_org_num));
  for (const OQPJobAssignment& one : found) {
    // One without a sub-collection, as other writers store them, is the team's for each of the
    // job's measures and listed with each, so it goes with any of them.
    if (!one.P_SUBCOLLECTION.empty() && one.P_SUBCOLLECTION != sub_collection) continue;
    // The deletions do not share a transaction. An error ends the loop, and the records handled
    // before it stay deleted.
    RETURN_IF_ERROR(client->db().SetDeleted(one.P_GLOBALID, client_id));
  }
  return {};
}

// Takes no sub-collection: all of the team's assignments for the job are deleted, whichever part
// of it they concern. As above, the first error ends the loop.
Status RemoveTommerdriftJobAssignment(const SyncDbs& dbs, std::string_view job_global_id,
                                      std::string_view work_team_org_num) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(kJobAssignmentCollection));
  ASSIGN_OR_RETURN(const std::string client_id, client->db().GetClientId());
  ASSIGN_OR_RETURN(const auto found, OfJobAndTeam(client->db(), job_global_id, work_team_org_num));
  for (const OQPJobAssignment& one : found) {
    RETURN_IF_ERROR(client->db().SetDeleted(one.P_GLOBALID, client_id));
    log::Debugf("OQCL Deleted job assignment %v with parent %v for work team org %v",
                one.P_GLOBALID, job_global_id, work_team_org_num);
  }
  return {};
}

Status RemoveJobAssignment(const SyncDbs& dbs, std::string_view global_id) {
  // An empty id names no record, so there is nothing to do, and this succeeds even when the
  // collection is not open.
  if (global_id.empty()) return {};
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(kJobAssignmentCollection));
  ASSIGN_OR_RETURN(const std::string client_id, client->db().GetClientId());
  RETURN_IF_ERROR(client->db().SetDeleted(global_id, client_id));
  log::Debugf("OQCL Deleted job assignment %v", global_id);
  return {};
}

}  // namespace ovra::assignments
