/*
 * Switches one job on or off in the stored filters of its company's collections. addOrRemoveJob
 * lists the collections and hands each to maintainJobFilter on a limited number of workers. Adding
 * stores the job's alternative and then fetches its rows; removing goes through RemoveJobFilter,
 * which puts another alternative in the place of a last one. FetchRows asks for the rows of just
 * the one alternative that it is given.
 */
#include "sync/jobs/jobs_sync.h"

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/task/for_each.h"
#include "sync/messages/filters.h"

namespace ovra::jobsync {
namespace {

constexpr int kMaxConcurrentCollections = 10;

}  // namespace

// Adding and removing both build the alternative here, so what is removed matches what was stored.
pb::PBAttributeQueryFilter JobFilter(std::string_view filter_key, std::string_view job_global_id) {
  pb::PBAttributeQueryFilter filter = syncmessages::StringFilter(filter_key, job_global_id);
  filter.set_operator_("=");
  return filter;
}

pb::PBAttributeQueryFilter VisibleToAllFilter() {
  return syncmessages::StringFilter(kVisibilityKey, "always");
}

Status JobsSync::addOrRemoveJob(std::string_view job_collection, std::string_view job_global_id,
                                bool add) const {
  // As a filter, the empty id would let in every row that belongs to no job.
  if (job_global_id.empty()) {
    return NewLocalizedError({.Norwegian = "Oppdraget mangler id", .English = "The job has no id"});
  }
  const std::string_view verb = add ? "add" : "remove";
  log::Infof("JOBS filter %v for activated job %v", verb, job_global_id);
  std::vector<std::string> collections;
  for (const auto& config : provider_.CollectionsToSyncByActivatedJobs(job_collection)) {
    collections.push_back(config.name());
  }
  const auto maintain = [&](const Context&, const std::string& collection) -> Status {
    // The collection's name goes in front, as the errors of all collections are answered together.
    if (const Status done = maintainJobFilter(collection, job_global_id, add); !done) {
      log::Warnf("JOBS Failed to maintain %v-filter to %s: %v", verb, collection, done.error());
      return done.error().Wrap(collection);
    }
    log::Debugf("JOBS Added %v-filter to %s for job %s", verb, collection, job_global_id);
    return {};
  };
  return task::ForEach(ctx_, collections, maintain,
                       task::WithMaxWorkers(kMaxConcurrentCollections));
}

Status JobsSync::maintainJobFilter(const std::string& collection, std::string_view job_global_id,
                                   bool add) const {
  ASSIGN_OR_RETURN(const auto db, provider_.GetSyncDb(collection), "unable to get sync db for %s",
                   collection);
  const pb::PBAttributeQueryFilter filter = JobFilter(filter_key_, job_global_id);
  if (add) {
    // Stored first, so the alternative outlives a failed fetch. Adding a job that is there already
    // fetches again, which makes a repeated call a retry.
    RETURN_IF_ERROR(db->AddSyncFilter(filter), "unable to add sync filter");
    RETURN_IF_ERROR(FetchRows(*db, filter), "unable to add filter");
  } else {
    RETURN_IF_ERROR(RemoveJobFilter(*db, filter), "unable to add filter");
  }
  // Read for the log alone; a failure here does not fail the call.
  if (const auto stored = db->GetSyncFilter()) {
    log::Debugf("maintainJobFilter [%s] collection=%s globalID=%s filterCount=%d",
                add ? "ADD" : "REMOVE", collection, job_global_id,
                stored->attributequeryfilter_size());
  }
  return {};
}

// A stored filter without any alternative would let every row of the collection through, those of
// every other job too. What the configuration lets through besides the jobs takes its place, and
// its rows are fetched as a job's are.
Status JobsSync::RemoveJobFilter(SyncFilterDb& db,
                                 const pb::PBAttributeQueryFilter& job_filter) const {
  // The removal is tried on a copy first. With {a} stored, removing a leaves nothing and last
  // becomes true; with {a, b}, or when the job is not there, it stays false.
  ASSIGN_OR_RETURN(pb::PBSyncInputFilter left, db.GetSyncFilter());
  bool last = false;
  if (syncmessages::ContainsFilter(left, job_filter)) {
    syncmessages::RemoveFilter(left, job_filter);
    last = left.attributequeryfilter().empty();
  }
  // Before the removal, so the stored filter goes from {a} to {a, always} to {always} and is empty
  // at no step.
  if (last) RETURN_IF_ERROR(db.AddSyncFilter(VisibleToAllFilter()));
  RETURN_IF_ERROR(db.RemoveSyncFilter(job_filter, /*reset=*/false));
  if (last) RETURN_IF_ERROR(FetchRows(db, VisibleToAllFilter()));
  return {};
}

Status JobsSync::FetchRows(SyncFilterDb& db, const pb::PBAttributeQueryFilter& job_filter) const {
  RETURN_IF_ERROR(db.SyncNewAttribute(ctx_, syncmessages::FilterOf(job_filter), nullptr));
  return {};
}

}  // namespace ovra::jobsync
