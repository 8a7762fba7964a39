// The two repairs of stored filters that the application runs at its start.
#include <algorithm>
#include <set>

#include "base/cache/values.h"
#include "base/log/log.h"
#include "base/text/unicode.h"
#include "sync/jobs/jobs_sync.h"
#include "sync/messages/filters.h"

namespace ovra::jobsync {
namespace {

// Each flag is stored under its key, so a changed key makes the repair run again.
constexpr std::string_view kUnfilteredRepairKey = "migration_service_order_filter_20251108";
constexpr std::string_view kWrongPrefixRepairKey = "migration_fix_wrong_prefix_filters_20251217";

// A flag that is not there means not done. One that cannot be read is an error, so no repair runs
// on a guess.
Result<bool> IsDone(const Provider& provider, std::string_view key) {
  const auto flag = cache::BoolFromCache(*provider.GetCacheServer(), key);
  if (!flag) {
    log::Errorf("JOBS Unable to get migration key %s: %v", key, flag.error());
    return flag.error();
  }
  return flag->value_or(false);
}

Status MarkDone(const Provider& provider, std::string_view key) {
  const Status stored = cache::IntToCache(*provider.GetCacheServer(), key, 1);
  if (!stored) log::Errorf("JOBS Unable to set migration key %s: %v", key, stored.error());
  return stored;
}

// How a collection's job filters differ from those of its company's activated jobs.
struct FilterChanges {
  syncmessages::PBAttributeQueryFilters wrong;
  std::vector<std::string> missing_jobs;
};

// Compares both ways: an alternative is wrong if its job is not activated or belongs to another
// company, and a job is missing if it belongs here but has no alternative. For prefix EH, with b
// and x stored and a of "eh" and b of "EV" activated, wrong gets b and x, and missing_jobs gets a.
FilterChanges ChangesFor(const syncmessages::PBAttributeQueryFilters& job_filters,
                         std::string_view prefix, const JobPrefixes& job_prefixes) {
  FilterChanges changes;
  // Views into job_filters, which outlives the set.
  std::set<std::string_view> present;
  for (const pb::PBAttributeQueryFilter& filter : job_filters) {
    // An alternative without a text value is left alone: it is neither wrong nor counted as
    // present.
    if (filter.stringval().empty()) continue;
    present.insert(filter.stringval());
    const auto job = job_prefixes.find(filter.stringval());
    if (job == job_prefixes.end() || !text::EqualFold(job->second, prefix)) {
      changes.wrong.push_back(filter);
    }
  }
  for (const auto& [job, job_prefix] : job_prefixes) {
    // The empty id names no job: as a filter it would let in the rows that belong to none.
    if (!job.empty() && text::EqualFold(job_prefix, prefix) && !present.contains(job)) {
      changes.missing_jobs.push_back(job);
    }
  }
  return changes;
}

}  // namespace

// Looks first, then writes. The job list is asked for only when some collection needs it, so its
// failure cannot fail a start that has nothing to repair. Each collection found is tried even
// after another failed, and each error carries its collection's name.
Status JobsSync::Migration() const {
  ASSIGN_OR_RETURN(const bool done, IsDone(provider_, kUnfilteredRepairKey));
  if (done) {
    log::Debugf("JOBS Migration already done");
    return {};
  }
  const std::vector<std::string> collections = migrationFindColsToFix();
  // No flag is set here, so the next start looks through the collections again.
  if (collections.empty()) {
    log::Debugf("JOBS No collections to fix");
    return {};
  }
  // One filter with the jobs of all companies goes to each collection found; telling the companies
  // apart is the work of the other repair.
  ASSIGN_OR_RETURN(const pb::PBSyncInputFilter filter, migrationFilterForAllJobs());
  std::vector<Error> failures;
  for (const std::string& collection : collections) {
    if (const Status fixed = migrationFixCollection(collection, filter); !fixed) {
      failures.push_back(fixed.error().Wrap(collection));
    }
  }
  // Marked done, a collection that kept its old filter would never be looked at again, and the
  // activated jobs' rows would never come. The next start repairs only what is still unfiltered.
  if (!failures.empty()) {
    log::Infof("JOBS Migration %s had %d errors, will retry next time", kUnfilteredRepairKey,
               failures.size());
    return JoinErrors(std::move(failures));
  }
  // Without the flag the next start only looks again.
  static_cast<void>(MarkDone(provider_, kUnfilteredRepairKey));
  return {};
}

std::vector<std::string> JobsSync::migrationFindColsToFix() const {
  // Either attribute is enough. A collection left with "always" alone after its last job was
  // removed is therefore not taken for unfiltered and does not get all the jobs.
  const auto narrows = [&](const pb::PBAttributeQueryFilter& filter) {
    return filter.key() == filter_key_ || filter.key() == kVisibilityKey;
  };
  std::vector<std::string> collections;
  for (const pb::ConfigSyncCollection& config : provider_.CollectionsToSyncByActivatedJobs("")) {
    const auto db = provider_.GetSyncDb(config.name());
    if (!db) {
      log::Infof("JOBS Failed to get sync db for %s: %v", config.name(), db.error());
      continue;
    }
    const auto stored = (*db)->GetSyncFilter();
    if (!stored) {
      log::Warnf("JOBS Failed to get sync filter for %s: %v", config.name(), stored.error());
    } else if (std::ranges::none_of(stored->attributequeryfilter(), narrows)) {
      // none_of holds for an empty filter too, and for one that names only other attributes.
      collections.push_back(config.name());
    }
  }
  log::Debugf("JOBS Found %d collections to fix", collections.size());
  return collections;
}

Result<pb::PBSyncInputFilter> JobsSync::migrationFilterForAllJobs() const {
  const auto jobs = provider_.GlobalIdsForAllJobs();
  if (!jobs) {
    log::Warnf("JOBS Failed to get activated jobs: %v", jobs.error());
    return jobs.error();
  }
  // Starting from what is visible to all keeps the filter from being empty when no job is
  // activated; an empty one would let every row through.
  auto filter = syncmessages::FilterOf(VisibleToAllFilter());
  for (const std::string& job : *jobs) {
    if (!job.empty()) *filter.add_attributequeryfilter() = JobFilter(filter_key_, job);
  }
  log::Debugf("JOBS Retrieved %d activated jobs from cache", jobs->size());
  return filter;
}

Status JobsSync::migrationFixCollection(const std::string& collection,
                                        const pb::PBSyncInputFilter& filter) const {
  const auto db = provider_.GetSyncDb(collection);
  if (!db) {
    log::Warnf("JOBS Failed to get sync db for %s: %v", collection, db.error());
    return db.error();
  }
  // Replaces the stored filter as a whole. No rows are fetched here, unlike in the other repair.
  if (const Status stored = (*db)->PutSyncFilter(filter); !stored) {
    log::Warnf("JOBS Failed to put sync filter for %s: %v", collection, stored.error());
    return stored;
  }
  log::Debugf("JOBS Added jobs sync filter for %s", collection);
  return {};
}

// Goes through the collections of all companies, and a failed one does not stop the rest. The flag
// is set only when none failed; on a new attempt, collections whose filters are right already are
// not changed.
Status JobsSync::MigrationFixWrongPrefixFilters(const JobPrefixes& job_prefixes) const {
  ASSIGN_OR_RETURN(const bool done, IsDone(provider_, kWrongPrefixRepairKey));
  if (done) {
    log::Debugf("JOBS Migration %s already done", kWrongPrefixRepairKey);
    return {};
  }
  log::Debugf("JOBS Migration: found %d activated jobs with prefixes", job_prefixes.size());

  std::vector<Error> failures;
  for (const pb::ConfigSyncCollection& config : provider_.CollectionsToSyncByActivatedJobs("")) {
    if (const Status fixed = migrationFixCollectionFilters(config.name(), job_prefixes); !fixed) {
      log::Infof("JOBS Failed to fix filters for %s: %v", config.name(), fixed.error());
      failures.push_back(fixed.error());
    }
  }
  if (!failures.empty()) {
    log::Infof("JOBS Migration %s had %d errors, will retry next time", kWrongPrefixRepairKey,
               failures.size());
    return JoinErrors(std::move(failures));
  }
  // Unlike in Migration, a flag that cannot be stored fails the call, though the filters have been
  // repaired by now.
  RETURN_IF_ERROR(MarkDone(provider_, kWrongPrefixRepairKey));
  log::Infof("JOBS Migration %s completed", kWrongPrefixRepairKey);
  return {};
}

Status JobsSync::migrationFixCollectionFilters(const std::string& collection,
                                               const JobPrefixes& job_prefixes) const {
  // Too short to hold a company's prefix, so there is nothing to compare.
  if (collection.size() < 2) return {};
  ASSIGN_OR_RETURN(const auto db, provider_.GetSyncDb(collection));
  ASSIGN_OR_RETURN(const pb::PBSyncInputFilter stored, db->GetSyncFilter());
  // Only the alternatives for filter_key_ are compared, so the one for visibility is not taken for
  // a wrong job.
  const auto [wrong, missing_jobs] = ChangesFor(syncmessages::FiltersForField(stored, filter_key_),
                                                collection.substr(0, 2), job_prefixes);
  if (wrong.empty() && missing_jobs.empty()) {
    log::Debugf("JOBS No filter changes needed for %s", collection);
    return {};
  }

  // The missing ones come first, so that a collection keeps its jobs' alternatives throughout.
  std::vector<Error> failures;
  if (!missing_jobs.empty()) {
    log::Infof("JOBS Adding %d missing filters to %s", missing_jobs.size(), collection);
  }
  for (const std::string& job : missing_jobs) {
    const pb::PBAttributeQueryFilter filter = JobFilter(filter_key_, job);
    // Rows are fetched only once the alternative is stored. A failure is noted and the next job is
    // tried.
    if (const auto added = db->AddSyncFilter(filter); !added) {
      log::Warnf("JOBS Failed to add missing filter %v to %s: %v", job, collection, added.error());
      failures.push_back(added.error());
    } else if (const Status fetched = FetchRows(*db, filter); !fetched) {
      log::Warnf("JOBS Failed to sync data for filter %v in %s: %v", job, collection,
                 fetched.error());
      failures.push_back(fetched.error());
    }
  }
  if (!wrong.empty()) {
    log::Infof("JOBS Removing %d wrong-prefix filters from %s", wrong.size(), collection);
  }
  for (const pb::PBAttributeQueryFilter& filter : wrong) {
    // Through RemoveJobFilter, because the last alternative may go here. A filter {b, x} that
    // lacks a has become {b, x, a} above and goes on to {x, a} and {a}; a filter {a} with no job
    // activated ends as {always}.
    if (const Status removed = RemoveJobFilter(*db, filter); !removed) {
      log::Warnf("JOBS Failed to remove filter %v from %s: %v", filter.stringval(), collection,
                 removed.error());
      failures.push_back(removed.error());
    }
  }
  // Joining no errors gives success.
  return JoinErrors(std::move(failures));
}

}  // namespace ovra::jobsync
