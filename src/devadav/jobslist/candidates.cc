/*
 * Builds the candidate rows of a jobs list and works with the stored job lists that add to or
 * subtract from them. A request is first looked up by its JSON key; on a miss the rows are
 * fetched, reduced by the subtracting lists, filtered and sorted if a limit applies, cut to what
 * the user may see, and stored. The other functions read a stored job list and turn it into keys,
 * rows or an exclusion index. JobKey gives rows and list entries the same name, so that one can be
 * looked up among the other.
 */
#include "devadav/jobslist/candidates.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "base/task/timer.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "devadav/jobslist/cache_key.h"
#include "devadav/jobslist/titles.h"
#include "devadav/jobslist/visibility.h"
#include "devadav/state/job_lists.h"
#include "devadav/state/sync_db_children.h"

namespace ovra::jobslist {

namespace {

constexpr std::string_view kPickerMode = "addNewJobPicker";

// A map is ordered by its keys' bytes already.
std::vector<std::string> TrueKeys(const std::map<std::string, bool, std::less<>>& set) {
  std::vector<std::string> keys;
  for (const auto& [key, on] : set) {
    // A key mapped to false counts as absent, so {"X": false} gives the same cache key as an empty
    // map.
    if (on) keys.push_back(key);
  }
  return keys;
}

}  // namespace

std::string JobKey(std::string_view collection, std::string_view sub_collection,
                   std::string_view global_id) {
  return text::Join({collection, sub_collection, global_id}, "|");
}

std::string JobKey(const appstate::ColAttrs& job) {
  return JobKey(job.collection, job.subCollection, job.Attribute("_globalId"));
}

// The texts are trimmed, so " a " and "a" share one entry. Anything new that changes the rows must
// be added here, or two different requests would be answered with the same cached list. The
// subtracted job lists enter by name and not by content.
std::string jobsListCandidateCacheStorageKey(std::string_view view_model_name,
                                             const appdoc::DataSource* source,
                                             std::string_view fetch_text, std::string_view argument,
                                             int64_t limit,
                                             const jobsListWorkStatusFilter& filter) {
  if (source == nullptr) return {};
  const ListCacheKey key = {
      .ViewModelName = std::string(view_model_name),
      .CollectionSuffix = source->CollectionSuffix,
      .FetchText = std::string(text::TrimSpace(fetch_text)),
      .NewViewModelArgument = std::string(text::TrimSpace(argument)),
      .VisibleLimit = limit,
      .ValueFilter = source->ValueFilter,
      .CacheKeysToSubtract = source->cacheKeysToSubtract(),
      .IncludedWorkStatuses = TrueKeys(filter.include),
      .UseStatusIncludeOnly = filter.includeOnly,
      .ExcludedWorkStatuses = TrueKeys(filter.exclude),
      .SkipJobStatusFilter = source->SkipJobStatusFilter,
  };
  return KeyText(key);
}

Result<appstate::Rows> jobsListBaseCandidates(const appstate::Snapshot& app,
                                              std::string_view view_model_name,
                                              const appdoc::DataSource* source,
                                              const jobsListQueryState& state,
                                              std::string_view argument, int64_t limit,
                                              const jobsListWorkStatusFilter& filter) {
  if (app.SyncDbs() == nullptr || source == nullptr) return appstate::Rows();
  const std::string fetch_text =
      state.text.empty() ? std::string(text::TrimSpace(argument)) : state.text;
  appstate::Memo<appstate::Rows>& cache = app.env().jobsListCaches.jobsListCandidateCache;
  std::string key = jobsListCandidateCacheStorageKey(view_model_name, source, fetch_text, argument,
                                                     limit, filter);
  // The generation seen at the miss is handed back to Store with the rows, which ties them to the
  // cache as it stood before the fetch began.
  uint64_t generation = 0;
  if (!key.empty()) {
    auto found = cache.Find(key);
    // A hit skips every step below, the visibility check included, which is why the status filter
    // and the limit are part of the key.
    if (found.value) return *std::move(found.value);
    generation = found.generation;
  }

  const task::Timer fetching("jobsListViewModel: childAttributeMapForCollectionSuffix");
  ASSIGN_OR_RETURN(appstate::Rows rows,
                   appstate::SyncDbChildren(app).childAttributeMapForCollectionSuffix(
                       source->CollectionSuffix, source->ValueFilter, fetch_text));
  fetching.Informf("done (%d values)", rows.size());

  // Each list takes its jobs from what the one before it left. A list that fails to read fails the
  // whole request, rather than showing jobs that should be gone.
  for (const std::string& list : source->cacheKeysToSubtract()) {
    const task::Timer subtracting = task::NewTimerf("jobsListViewModel: excludeCached %s", list);
    ASSIGN_OR_RETURN(rows, excludeCached(app, rows, list));
    subtracting.Inform("done");
  }
  // The limit is to keep the most urgent jobs that the list shows: those whose status the
  // organisation keeps from the field app must not take their places.
  if (limit > 0 && !source->SkipJobStatusFilter) {
    ASSIGN_OR_RETURN(rows, filterJobsByStatus(app, rows), "unable to filter jobs by status");
  }
  // Must come before the limit is handed on below, or the cap would not favour the planner's most
  // urgent jobs. A list sorted by distance keeps the order it has here.
  if (limit > 0 && state.sort != kSortByDistance) {
    const task::Timer sorting("jobsListViewModel: sortByPlannerPri before visible limit");
    sortByPlannerPri(app, rows);
    sorting.Inform("done");
  }
  const task::Timer checking = task::NewTimerf(
      "jobsListViewModel: removeJobsUserShouldNotSee (refreshFromWeb=false, limit=%d)", limit);
  rows = removeJobsUserShouldNotSee(app, rows, false, limit, filter);
  checking.Informf("done (%d values)", rows.size());

  // Errors have returned before this point, so a failed fetch is never stored. The rows are passed
  // on before they are returned, and the key is given up because nothing below needs it.
  if (!key.empty()) cache.Store(std::move(key), rows, generation);
  return rows;
}

std::optional<appstate::IdSet> cacheActionMembership(const appstate::Snapshot& app,
                                                     std::string_view list) {
  const auto jobs = appstate::ReadJobList(app.store(), list);
  // An unreadable list gives no set at all, which differs from the empty set of a list without
  // jobs.
  if (!jobs) return std::nullopt;
  appstate::IdSet members;
  for (const appdoc::CacheAction& job : *jobs) {
    members.insert(JobKey(job.Collection, job.SubCollection, job.GlobalID));
  }
  return members;
}

jobsListStatusContext newJobsListStatusContext(const appstate::Snapshot& app,
                                               const appdoc::ViewModel* view_model) {
  if (view_model == nullptr) return {};
  jobsListStatusContext context{.mode = view_model->Mode};
  // Other modes leave both sets unset and are spared reading the two lists.
  if (context.mode == kPickerMode) {
    context.activated = cacheActionMembership(app, appstate::kActivatedJobs);
    context.completed = cacheActionMembership(app, appstate::kCompletedJobs);
  }
  return context;
}

// Failing to read the list is an error for the caller, while a single job that fails to load costs
// just its own row. The result can therefore be shorter than the list, and a row's index need not
// match its entry's.
Result<appstate::Rows> keyValuesForActivatedOrders(const appstate::Snapshot& app,
                                                   std::string_view list) {
  const task::Timer reading =
      task::NewTimerf("keyValuesForActivatedOrders: cache.UnmarshalFromCache(%v)", list);
  ASSIGN_OR_RETURN(const std::vector<appdoc::CacheAction> jobs,
                   appstate::ReadJobList(app.store(), list));
  reading.Informf("done (%d entries)", jobs.size());

  const appstate::SyncDbChildren children(app);
  appstate::Rows rows;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const appdoc::CacheAction& job = jobs[i];
    const task::Timer loading =
        task::NewTimerf("keyValuesForActivatedOrders: attributeMapForParentFeature[%d/%d] %v/%v/%v",
                        i + 1, jobs.size(), job.Collection, job.GlobalID, job.SubCollection);
    auto row =
        children.attributeMapForParentFeature(job.GlobalID, job.Collection, job.SubCollection);
    if (!row) {
      log::Errorf("Unable to load %v: %v", job.GlobalID, row.error());
      loading.Inform("error");
      continue;
    }
    loading.Inform("done");
    rows.push_back(*std::move(row));
  }
  return rows;
}

Result<appstate::Rows> appendCachedJobs(const appstate::Snapshot& app, appstate::Rows rows,
                                        std::string_view list) {
  ASSIGN_OR_RETURN(const appstate::Rows listed, keyValuesForActivatedOrders(app, list));
  // The visibility check runs on the list's jobs alone; the rows handed in are kept as they are.
  // The limit of 0 asks for no cap.
  std::ranges::copy(removeJobsUserShouldNotSee(app, listed, false, 0, std::nullopt),
                    std::back_inserter(rows));
  return rows;
}

// Indexes the list first, so each row needs a few lookups instead of a pass over all the jobs. An
// entry for "job-1" with the field "_globalId" in UMRAravadaded and UMPPlantingGeom is put under
// "UMRAravadaded|UMPPlantingGeom", then "_globalId". A row of those collections whose "_globalId"
// is "job-1" is then dropped.
Result<appstate::Rows> excludeCached(const appstate::Snapshot& app, const appstate::Rows& rows,
                                     std::string_view list) {
  ASSIGN_OR_RETURN(const std::vector<appdoc::CacheAction> jobs,
                   appstate::ReadJobList(app.store(), list));
  // By collection and sub-collection, then by the field that holds the id.
  std::map<std::string, std::map<std::string, appstate::IdSet, std::less<>>, std::less<>> index;
  for (const appdoc::CacheAction& job : jobs) {
    // Without an id or a field name there is nothing to compare, so the entry subtracts nothing.
    if (job.GlobalID.empty() || job.GlobalIdFieldName.empty()) continue;
    index[text::Concat({job.Collection, "|", job.SubCollection})][job.GlobalIdFieldName].insert(
        job.GlobalID);
  }
  appstate::Rows kept;
  for (const appstate::Row& row : rows) {
    const auto fields = index.find(text::Concat({row->collection, "|", row->subCollection}));
    // Entries may name their ids by different fields, and a match on one of them is enough. A row
    // that lacks the field is kept. The rows that stay keep their order, which the later steps
    // build on.
    const bool subtracted =
        fields != index.end() && std::ranges::any_of(fields->second, [&](const auto& field) {
          const auto value = row->attributes.find(field.first);
          return value != row->attributes.end() && field.second.contains(value->second);
        });
    if (!subtracted) kept.push_back(row);
  }
  return kept;
}

}  // namespace ovra::jobslist
