/*
 * Works from the stored list of activated jobs. It tells job-based sync which jobs and companies
 * are active, and takes jobs off the list when sync has deleted them. JobsProvider gives
 * jobsync::JobsSync the list, the login's sync configuration and the databases. The cleanup
 * removes a job's filters through it first, and only then the job from the list.
 */
#include "devadav/hooks/activated_jobs.h"

#include <algorithm>

#include "base/log/log.h"
#include "devadav/state/job_lists.h"

namespace ovra::apphooks {
namespace {

using appdoc::CacheAction;
using appstate::kActivatedJobs;

// A collection's name begins with its company's two letters: "UMPlantingTelling" gives "UM". Names
// shorter than that have no prefix and are skipped where jobs are read.
constexpr size_t kPrefixLength = 2;

}  // namespace

// Hands on a failure to read the list, where getActivatedPrefixes() answers with an empty set. If
// an id is listed twice, the later entry's prefix is kept.
Result<jobsync::JobPrefixes> getJobPrefixMap(cache::CacheRequestHandler& store) {
  ASSIGN_OR_RETURN(const auto jobs, appstate::ReadJobList(store, kActivatedJobs));
  jobsync::JobPrefixes prefixes;
  for (const CacheAction& job : jobs) {
    if (job.Collection.size() < kPrefixLength) continue;
    prefixes[job.GlobalID] = job.Collection.substr(0, kPrefixLength);
  }
  return prefixes;
}

std::set<std::string> getActivatedPrefixes(cache::CacheRequestHandler& store) {
  const auto jobs = appstate::ReadJobList(store, kActivatedJobs);
  if (!jobs) return {};
  std::set<std::string> prefixes;
  for (const CacheAction& job : *jobs) {
    if (job.Collection.size() < kPrefixLength) continue;
    prefixes.insert(job.Collection.substr(0, kPrefixLength));
  }
  return prefixes;
}

// For "UMPlantingTelling" this finds the entries starting with "UM" that are filtered by parent
// id. A name of fewer than two characters gives an empty prefix, which every name starts with, so
// the entries of all companies are returned.
orgconfig::ConfigSyncCollections JobsProvider::CollectionsToSyncByActivatedJobs(
    std::string_view name) const {
  const std::string_view prefix = name.size() < kPrefixLength ? "" : name.substr(0, kPrefixLength);
  orgconfig::ConfigSyncCollections found;
  for (const pb::ConfigSyncCollection& entry : app_.login().SyncConfig) {
    if (entry.syncfilter().useparentglobalid() && entry.name().starts_with(prefix)) {
      *found.Add() = entry;
    }
  }
  return found;
}

std::shared_ptr<cache::CacheRequestHandler> JobsProvider::GetCacheServer() const {
  return app_.shared_store();
}

Result<std::shared_ptr<jobsync::SyncFilterDb>> JobsProvider::GetSyncDb(
    std::string_view collection) const {
  return app_.GetSyncDb(collection);
}

// Includes jobs whose collection name is too short for a prefix. An unreadable list is an error
// here, so that it is not taken for a list without jobs.
Result<std::vector<std::string>> JobsProvider::GlobalIdsForAllJobs() const {
  ASSIGN_OR_RETURN(const auto jobs, appstate::ReadJobList(app_.store(), kActivatedJobs));
  std::vector<std::string> global_ids;
  for (const CacheAction& job : jobs) global_ids.push_back(job.GlobalID);
  return global_ids;
}

Status removeActivatedJobSyncFilters(const appstate::Snapshot& app, const CacheAction& job) {
  // A named local, so that the provider outlives the JobsSync that uses it.
  const JobsProvider provider(app);
  return jobsync::JobsSync(Context(), provider)
      .addOrRemoveJob(job.Collection, job.GlobalID, /*add=*/false);
}

void cleanupActivatedJobsDeletedBySync(const appstate::Snapshot& app, std::string_view collection,
                                       const std::vector<std::string>& deleted_global_ids) {
  // Sync reports deletions from other collections too, and those hold no jobs. Without a cache
  // there is no list to clean.
  if (!collection.ends_with(kJobCollectionSuffix) || !app.CacheServer()) return;
  cleanupActivatedJobsDeletedBySyncWithRemove(
      app, collection, deleted_global_ids,
      [&](const CacheAction& job) { return removeActivatedJobSyncFilters(app, job); });
}

void cleanupActivatedJobsDeletedBySyncWithRemove(
    const appstate::Snapshot& app, std::string_view collection,
    const std::vector<std::string>& deleted_global_ids,
    const std::function<Status(const CacheAction&)>& remove_filters) {
  // The views point into the caller's strings, which must stay unchanged during the call.
  std::set<std::string_view> deleted(deleted_global_ids.begin(), deleted_global_ids.end());
  // An empty id would otherwise match a listed job that has no id.
  deleted.erase("");
  // Calling an empty std::function throws, so it is ruled out before the loop.
  if (!remove_filters || deleted.empty()) return;

  const auto jobs = appstate::ReadJobList(app.store(), kActivatedJobs);
  if (!jobs) {
    return log::Warnf("Unable to read %s while cleaning sync-deleted jobs from %s: %v",
                      kActivatedJobs, collection, jobs.error());
  }

  // Removing a filter waits for the collection's exchange, so the list is not locked meanwhile.
  std::vector<CacheAction> dropped;
  for (const CacheAction& job : *jobs) {
    // The id alone is not enough: a job with the same id in another collection is kept.
    if (job.Collection != collection || !deleted.contains(job.GlobalID)) continue;
    if (const Status removed = remove_filters(job)) {
      dropped.push_back(job);
    } else {
      log::Warnf("Failed to remove sync filters for sync-deleted activated job %s/%s: %v",
                 job.Collection, job.GlobalID, removed.error());
    }
  }
  if (dropped.empty()) return;

  // Removes from the list as it is now instead of writing back the copy read above, so a job
  // activated meanwhile is kept. Entries are matched whole, not by id.
  const auto stored =
      app.env().jobLists.RemoveIf(app.store(), kActivatedJobs, [&](const CacheAction& entry) {
        return std::ranges::any_of(dropped, [&](const auto& job) { return job.Equals(entry); });
      });
  if (stored) {
    log::Infof("Cleaned %d sync-deleted jobs from %s for %s", dropped.size(), kActivatedJobs,
               collection);
  } else {
    log::Warnf("Unable to clean %d sync-deleted jobs from %s: %v", dropped.size(), kActivatedJobs,
               stored.error());
  }
}

}  // namespace ovra::apphooks
