/*
 * Decides which job ids the map shows for a filter and hands them to the app's jobs list. A list
 * in another mode than the active one stores its own jobs directly; the active list takes a cached
 * set or spawns a build that adds the picker's matching jobs. Threads meet in the shared caches,
 * which hold the newest key of a filter, the finished sets with a generation, and the builds under
 * way. The newest key is recorded before anything is published or built, and a build checks key
 * and generation again at its end.
 */
#include "devadav/jobslist/map_filter.h"

#include <set>
#include <utility>

#include "base/log/log.h"
#include "base/task/task.h"
#include "base/task/timer.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "devadav/hooks/collection_events.h"
#include "devadav/jobslist/cache_key.h"
#include "devadav/jobslist/candidates.h"
#include "devadav/jobslist/cells.h"
#include "devadav/jobslist/visibility.h"

namespace ovra::jobslist {

namespace {

// A set is in byte order already.
std::vector<std::string> Sorted(const appstate::IdSet& set) { return {set.begin(), set.end()}; }

// Rows without an id are left out, and rows of different collections with the same id become one
// entry. The result serves both the cache key and the published set.
appstate::IdSet GlobalIds(const appstate::Rows& rows) {
  appstate::IdSet ids;
  for (const appstate::Row& row : rows) {
    if (const std::string_view id = row->Attribute("_globalId"); !id.empty()) ids.emplace(id);
  }
  return ids;
}

// What a request records as the newest when it publishes its own jobs, so that no build still
// running for an earlier request of the filter covers them.
std::string OwnJobsKey(const appdoc::ViewModel& view_model) {
  // A build's key is JSON text beginning with a brace, so this text cannot equal one.
  return text::Concat({"own jobs of ", view_model.Name});
}

}  // namespace

appstate::Rows UniqueJobs(const appstate::Rows& rows) {
  std::set<std::string, std::less<>> seen;
  appstate::Rows unique;
  for (const appstate::Row& row : rows) {
    // The insert tells whether the key was new, so of the jobs a, b, a the first two rows are
    // kept, in their order.
    if (seen.insert(JobKey(*row)).second) {
      unique.push_back(row);
    }
  }
  return unique;
}

std::string jobsListMapFilterCacheStorageKey(std::string_view filter_name,
                                             const appdoc::ViewModel* view_model,
                                             const jobsListQueryState& state,
                                             std::string_view argument,
                                             const appstate::Rows& jobs) {
  if (filter_name.empty() || view_model == nullptr) return {};
  // Whatever changes the built set must be in this key, or different requests would share one
  // result. Sorting and trimming let equal requests meet: active ids b, a and a, b give the same
  // key, as do " arg " and "arg".
  const ListCacheKey key = {
      .MapFilterName = std::string(filter_name),
      .ViewModelName = view_model->Name,
      .Text = state.text,
      .ShowCompleted = state.showCompleted,
      .HasWorkStatusFilter = state.hasWorkStatusFilter,
      .WorkStatuses = Sorted(state.workStatuses),
      .JobTypes = Sorted(state.jobTypes),
      .Municipalities = Sorted(state.municipalities),
      .NewViewModelArgument = std::string(text::TrimSpace(argument)),
      .ActiveIDs = Sorted(GlobalIds(jobs)),
  };
  return KeyText(key);
}

void updateMapFilterForJobsList(const appstate::Snapshot& app, std::string_view filter_name,
                                const appdoc::ViewModel* view_model,
                                const jobsListQueryState& state, std::string_view argument,
                                const appstate::Rows& jobs) {
  if (filter_name.empty() || view_model == nullptr) return;
  appstate::JobsListCaches& caches = app.env().jobsListCaches;
  if (view_model->Mode != kActiveJobsMode) {
    // The key goes in first: a build that checks it from now on finds another newest key and
    // leaves the jobs stored next alone.
    caches.latestMapFilterKey.Store(std::string(filter_name), OwnJobsKey(*view_model));
    app.env().jobsList.storeVisibleJobsForMapFilter(filter_name, jobs);
    return;
  }
  std::string key =
      jobsListMapFilterCacheStorageKey(filter_name, view_model, state, argument, jobs);
  if (key.empty()) return;
  // Recorded before the cache is asked, so that a cached answer also outdates builds still running
  // for earlier requests.
  caches.latestMapFilterKey.Store(std::string(filter_name), key);
  if (auto cached = caches.jobsListMapFilterCache.Find(key).value) {
    app.env().jobsList.storeVisibleJobIDsForMapFilter(filter_name, *std::move(cached));
    return;
  }
  // The task can outlive this call, so it takes copies, and the view model's name instead of its
  // pointer. Until the build publishes, the map keeps the earlier set.
  task::Spawn([app, filter = std::string(filter_name), key = std::move(key),
               name = view_model->Name, jobs, argument = std::string(text::TrimSpace(argument)),
               state] mutable {
    buildMapFilterForJobsListAsync(app, std::move(filter), std::move(key), std::move(name),
                                   std::move(jobs), std::move(argument), std::move(state));
  });
}

void buildMapFilterForJobsListAsync(const appstate::Snapshot& app, std::string filter_name,
                                    std::string key, std::string view_model_name,
                                    appstate::Rows jobs, std::string argument,
                                    jobsListQueryState state) {
  if (key.empty()) return;
  appstate::JobsListCaches& caches = app.env().jobsListCaches;
  const auto build = [&] {
    // The generation is read before the jobs. If the caches are emptied during the build, the set
    // carries the older number and can be told from a fresh one.
    appstate::MapFilterBuild built{.generation =
                                       caches.jobsListMapFilterCache.Find(key).generation};
    built.ids = [&]() -> Result<appstate::IdSet> {
      const task::Timer timer =
          task::NewTimerf("jobsListViewModel: async map filter build %s", view_model_name);
      // The view model may be gone from the configuration by now; a null one then yields the
      // list's own jobs alone.
      const std::optional<appdoc::ViewModel> view_model =
          app.config().GetViewModel(view_model_name);
      ASSIGN_OR_RETURN(const appstate::Rows rows,
                       mapFilterValuesForJobsList(app, view_model ? &*view_model : nullptr, state,
                                                  jobs, argument));
      timer.Inform("done");
      return GlobalIds(rows);
    }();
    return built;
  };
  // A build under way since before the caches were emptied read the jobs as they were: this
  // request, made since, waits for one of its own.
  const uint64_t asked = caches.jobsListMapFilterCache.Find(key).generation;
  appstate::MapFilterBuild built = caches.mapFilterBuildGroup.Do(key, build);
  // The group may hand over a build that another request started. With asked at 5, a result of
  // generation 4 is dropped and a build is requested once more.
  if (built.generation < asked) built = caches.mapFilterBuildGroup.Do(key, build);
  // A failure leaves the cache and the published set as they were, so a later request for the key
  // can try again.
  if (!built.ids) {
    log::Warnf("jobsListViewModel: async map filter build failed for %s: %v", view_model_name,
               built.ids.error());
    return;
  }
  // Stored even if the request is no longer the newest, so that going back to this query can use
  // the set.
  caches.jobsListMapFilterCache.Store(key, *built.ids, built.generation);
  // Once the caches are emptied, a later request for the key builds anew and publishes that set.
  if (caches.latestMapFilterKey.Find(filter_name).value != key ||
      caches.jobsListMapFilterCache.Find(key).generation != built.generation) {
    log::Debugf("jobsListViewModel: skipping stale async map filter build for %s", view_model_name);
    return;
  }
  // Published before the refresh, so that a reader woken by it finds the new set.
  app.env().jobsList.storeVisibleJobIDsForMapFilter(filter_name, *built.ids);
  apphooks::refreshCollectionsBySuffix(app, {"RAravadaded"});
}

Result<appstate::Rows> mapFilterValuesForJobsList(const appstate::Snapshot& app,
                                                  const appdoc::ViewModel* view_model,
                                                  const jobsListQueryState& state,
                                                  const appstate::Rows& jobs,
                                                  std::string_view argument) {
  if (view_model == nullptr || view_model->Mode != kActiveJobsMode) return jobs;
  ASSIGN_OR_RETURN(const appstate::Rows available,
                   jobsListAvailableValuesForMap(app, state, argument));
  // The list's own rows go first, since UniqueJobs keeps the first of equal jobs.
  appstate::Rows all = jobs;
  all.insert(all.end(), available.begin(), available.end());
  return UniqueJobs(all);
}

Result<appstate::Rows> jobsListAvailableValuesForMap(const appstate::Snapshot& app,
                                                     const jobsListQueryState& state,
                                                     std::string_view argument) {
  const std::optional<appdoc::ViewModel> picker = app.config().GetViewModel(kPickerViewModel);
  if (!picker || !picker->DataSource || !picker->JobsList || !picker->JobsList->ProtoTypeCell ||
      app.SyncDbs() == nullptr) {
    // A missing picker, prototype cell or sync database means no extra jobs and not an error, so
    // the active list can still publish its own.
    return appstate::Rows();
  }
  const jobsListWorkStatusFilter filter = newJobsListWorkStatusFilter(state);
  ASSIGN_OR_RETURN(appstate::Rows rows,
                   jobsListBaseCandidates(app, kPickerViewModel, picker->DataSource.get(), state,
                                          argument, 0, filter));
  rows = UniqueJobs(rows);
  if (!picker->DataSource->SkipJobStatusFilter) {
    ASSIGN_OR_RETURN(rows, filterJobsByStatus(app, rows));
  }
  // Text, job types and municipalities are matched against rendered cells; with none of them set,
  // the rendering is skipped. The work statuses already went into the candidate query.
  if (state.text.empty() && state.jobTypes.empty() && state.municipalities.empty()) return rows;

  // Encoded as the list encodes it: an escaped "&" would turn a raw tag into another name.
  ASSIGN_OR_RETURN(std::string text,
                   ToJson(*picker->JobsList->ProtoTypeCell, {.escape_html = false}));
  ASSIGN_OR_RETURN(const CellPrototype prototype, ParseCellPrototype(std::move(text)));
  const jobsListStatusContext context = newJobsListStatusContext(app, &*picker);
  std::set<std::string, std::less<>> companies;
  // The first two letters of the collection stand for the company, as UM in UMRAravadaded. They
  // are counted before the match, so a cell's text does not depend on which other jobs match.
  for (const appstate::Row& row : rows) companies.insert(row->collection.substr(0, 2));
  const assignment::Assignments reports = batchFetchWorkersForJobs(app, rows);
  appstate::Rows matching;
  for (const appstate::Row& row : rows) {
    // One cell that fails to render fails the whole set, so no partial set is cached.
    ASSIGN_OR_RETURN(
        const appdoc::JobsListCell cell,
        renderJobsListCell(app, prototype, *row, companies.size() > 1, context, reports));
    if (matchesJobsListQueryState(state, &cell)) matching.push_back(row);
  }
  return matching;
}

}  // namespace ovra::jobslist
