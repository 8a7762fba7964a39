/*
 * Builds a jobs-list screen from a route: it copies the configured view model, reads the query
 * state, starts a throttled background sync without waiting for it, and gathers candidate jobs
 * from a cached list or a collection. The jobs then pass the status filter and the cap, are
 * rendered as cells, and are tested against the query. Matching cells and their jobs are collected
 * side by side, so that the jobs can be sorted by planner priority and the cells put in the same
 * order; a distance sort works on the cells alone.
 */
#include "devadav/jobslist/view_model.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "base/log/log.h"
#include "base/task/task.h"
#include "base/task/timer.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "devadav/databases/maintenance.h"
#include "devadav/jobslist/candidates.h"
#include "devadav/jobslist/cells.h"
#include "devadav/jobslist/map_filter.h"
#include "devadav/jobslist/query.h"
#include "devadav/jobslist/titles.h"
#include "devadav/jobslist/visibility.h"
#include "devadav/location/location.h"
#include "devadav/state/job_lists.h"

namespace ovra::jobslist {
namespace {

constexpr std::string_view kPicker = "addNewJobList";
// The throttling message below spells out ten seconds, so the two have to change together.
constexpr auto kSyncInterval = std::chrono::seconds(10);

// The picker without a search or filter shows only the most urgent jobs.
int64_t VisibleLimit(const appdoc::ViewModel& view_model, const jobsListQueryState& state) {
  // Only what is tested here lifts the cap. A chosen work status or sort does not do so by itself,
  // so a distance sort of the plain picker is still cut, only later. Zero stands for no limit.
  const bool plain = view_model.Name == kPicker && view_model.Query && state.text.empty() &&
                     !state.showActive && !state.showCompleted && state.jobTypes.empty() &&
                     state.municipalities.empty();
  return plain ? kPickerVisibleLimit : 0;
}

// A work-status filter overrules the toggle: with only "Started" chosen, the completed jobs are
// not added even when `showCompleted` is set.
bool IncludeCompleted(const jobsListQueryState& state) {
  return state.hasWorkStatusFilter ? state.workStatuses.contains("Completed") : state.showCompleted;
}

// Takes the rows over and hands them back with the list's jobs added, so callers assign the result
// to the variable they moved from.
Result<appstate::Rows> Appended(const appstate::Snapshot& app, appstate::Rows rows,
                                std::string_view list, const char* timer_name) {
  const task::Timer timer(timer_name);
  ASSIGN_OR_RETURN(rows, appendCachedJobs(app, std::move(rows), list));
  timer.Informf("done (%d values)", rows.size());
  return rows;
}

// Needs a view model with a data source, which the caller has checked. A source with a collection
// suffix reads that collection; one without must name a cached list. The limit goes only to the
// collection read, so the result can be longer than `candidate_limit` and the caller cuts again.
Result<appstate::Rows> Candidates(const appstate::Snapshot& app,
                                  const appdoc::ViewModel& view_model,
                                  const jobsListQueryState& state, std::string_view argument,
                                  int64_t candidate_limit) {
  const appdoc::DataSource& source = *view_model.DataSource;
  const jobsListWorkStatusFilter filter = newJobsListWorkStatusFilter(state);
  appstate::Rows rows;
  if (source.CollectionSuffix.empty()) {
    if (source.CacheActionCacheKey.empty()) return Errorf("jobs data source missing");
    const task::Timer listed("jobsListViewModel: keyValuesForActivatedOrders");
    ASSIGN_OR_RETURN(rows, keyValuesForActivatedOrders(app, source.CacheActionCacheKey));
    listed.Informf("done (%d values)", rows.size());
    const task::Timer visible(
        "jobsListViewModel: removeJobsUserShouldNotSee (refreshFromWeb=false)");
    rows = removeJobsUserShouldNotSee(app, rows, false, 0, filter);
    visible.Informf("done (%d values)", rows.size());
  } else {
    appdbs::triggerBackgroundRAravadadedRefresh(app, view_model.Name);
    ASSIGN_OR_RETURN(rows, jobsListBaseCandidates(app, view_model.Name, &source, state, argument,
                                                  candidate_limit, filter));
    if (state.showActive) {
      ASSIGN_OR_RETURN(rows, Appended(app, std::move(rows), appstate::kActivatedJobs,
                                      "jobsListViewModel: append active cache entries"));
    }
  }
  if (IncludeCompleted(state)) {
    ASSIGN_OR_RETURN(rows, Appended(app, std::move(rows), appstate::kCompletedJobs,
                                    "jobsListViewModel: append completed cache entries"));
  }
  // A job can come from the source and once more from an appended list, and would otherwise get
  // two cells.
  return UniqueJobs(rows);
}

// The company is told by the first two letters of the collection: "UMRAravadaded" together with
// "EHRAravadaded" gives true. The check for no rows guards the access to the first one.
bool SeveralCompanies(const appstate::Rows& rows) {
  if (rows.empty()) return false;
  const std::string first = rows.front()->collection.substr(0, 2);
  return std::ranges::any_of(
      rows, [&](const appstate::Row& row) { return row->collection.substr(0, 2) != first; });
}

// A missing position is logged and not returned as an error, so the list is still built.
std::optional<geometry::Point> Position(const appstate::Snapshot& app) {
  auto located = location::getCurrentLocationAsPointGeometry(app);
  if (!located) {
    log::Debugf("jobsListViewModel: distance sort unavailable, unable to get location: %v",
                located.error());
    return std::nullopt;
  }
  return geometry::Point{located->X, located->Y};
}

void LimitTo(std::vector<appdoc::JobsListCell>& cells, int64_t limit, std::string_view name,
             std::string_view after) {
  // A limit of zero or less cuts nothing. The size is unsigned and the limit signed, hence
  // std::cmp_less_equal instead of a plain comparison.
  if (limit <= 0 || std::cmp_less_equal(cells.size(), limit)) return;
  log::Debugf("jobsListViewModel: limiting %s to %d visible jobs%s", name, limit, after);
  cells.resize(static_cast<size_t>(limit));
}

// Cells in the order of the jobs, by the id that the prototype gives each cell.
std::vector<appdoc::JobsListCell> InJobOrder(std::vector<appdoc::JobsListCell> cells,
                                             const appstate::Rows& jobs) {
  // Jobs look up their cell by id, a blank and sub-collection, as in "job-59 UMPPlantingGeom". The
  // prototype's cell id must expand to the same text, or the cell is not found and stays out of
  // the list. Of two cells with one id, the first is kept.
  std::map<std::string, appdoc::JobsListCell, std::less<>> by_id;
  for (appdoc::JobsListCell& cell : cells) by_id.try_emplace(cell.CellID, std::move(cell));
  std::vector<appdoc::JobsListCell> ordered;
  for (const appstate::Row& job : jobs) {
    const auto found =
        by_id.find(text::Concat({job->Attribute("_globalId"), " ", job->subCollection}));
    // Copied rather than moved, so the cell in the map stays whole should the same id come up
    // again.
    if (found != by_id.end()) ordered.push_back(found->second);
  }
  return ordered;
}

}  // namespace

void triggerFullBackgroundFeaturesSync(const appstate::Snapshot& app) {
  if (app.SyncDbs() == nullptr) return;
  const bool started = app.env().syncThrottle.TriggerIfMoreThanSince(kSyncInterval, [&] {
    // The task may outlive this call, so it holds its own copy of the handle and nothing of `app`.
    task::Spawn([dbs = app.login().SyncDbs] {
      const task::Timer timer("jobsListViewModel: Throttled background sync");
      timer.Inform("start");
      // The outcome is dropped: a failed pass does not disturb the list that is being built.
      static_cast<void>(dbs->SyncWithCollPrio({}, {.parallel = true}, {}));
      timer.Inform("done");
    });
  });
  if (!started)
    log::Debug("jobsListViewModel: Sync skipped due to throttling (< 10s since last sync)");
}

Result<appdoc::ViewModel> jobsListViewModel(const appstate::Snapshot& app,
                                            const appdoc::Route& route, std::string_view argument) {
  const task::Timer total("jobsListViewModel total");
  // Reports on every path, the failures too.
  const struct Done {
    // Locals are destroyed in reverse order, so `done` goes before `total` and the reference still
    // holds when the destructor reports.
    const task::Timer& timer;
    ~Done() { timer.Inform("done"); }
  } done{total};
  if (!route.ViewModel || !route.ViewModel->JobsList) return Errorf("route missing view model");
  // A copy, since the route is const while state, options and cells are written into the result.
  // The stored state has to go in before the query state is read from it.
  appdoc::ViewModel view_model = *route.ViewModel;
  app.env().jobsList.applyStoredJobsListQueryState(view_model);
  const jobsListQueryState state = newJobsListQueryState(&view_model);
  const int64_t visible_limit = VisibleLimit(view_model, state);
  // The nearest job may stand far down the planner's order, so a distance sort needs all
  // candidates; zero also turns off the early cut below.
  const int64_t candidate_limit = state.sort == kSortByDistance ? 0 : visible_limit;

  appdoc::JobsList& list = *view_model.JobsList;
  // Without a prototype or databases the view model goes back with no cells added, and this is not
  // an error.
  if (!list.ProtoTypeCell || app.SyncDbs() == nullptr) return view_model;
  log::Debug("jobsListViewModel: STEP triggerFullBackgroundFeaturesSync start");
  triggerFullBackgroundFeaturesSync(app);
  log::Debug("jobsListViewModel: STEP triggerFullBackgroundFeaturesSync done");

  auto text = ToJson(*list.ProtoTypeCell, {.escape_html = false});
  if (!text) return Errorf("unable to create view model %v: %w", view_model.Name, text.error());
  // Candidates dereferences the data source, so it has to be checked before that call.
  if (!view_model.DataSource) return Errorf("no prototype or datasource for %v", view_model.Name);
  ASSIGN_OR_RETURN(const CellPrototype prototype, ParseCellPrototype(*std::move(text)));
  const jobsListStatusContext context = newJobsListStatusContext(app, &view_model);

  ASSIGN_OR_RETURN(appstate::Rows jobs,
                   Candidates(app, view_model, state, argument, candidate_limit));
  // Comes before the cut below, so that the jobs it drops take up none of the places.
  if (!view_model.DataSource->SkipJobStatusFilter) {
    const task::Timer filtering("jobsListViewModel: filterJobsByStatus");
    ASSIGN_OR_RETURN(jobs, filterJobsByStatus(app, jobs), "unable to filter jobs by status");
    filtering.Informf("done (%d values)", jobs.size());
  }
  // A distance sort is cut after sorting, for the nearest jobs.
  if (candidate_limit > 0 && std::cmp_greater(jobs.size(), visible_limit)) {
    // Keeps the front of the list: the order in which the candidates came decides which jobs
    // remain, and the planner sort further down only arranges those.
    log::Debugf("jobsListViewModel: limiting %s to %d visible jobs", view_model.Name,
                visible_limit);
    jobs.resize(static_cast<size_t>(visible_limit));
  }
  const bool several = SeveralCompanies(jobs);
  const std::optional<geometry::Point> position =
      state.sort == kSortByDistance ? Position(app) : std::nullopt;

  const assignment::Assignments reports = batchFetchWorkersForJobs(app, jobs);
  // A named empty list, so that `details` can refer to it without a copy when the prototype has no
  // child details.
  const std::vector<appdoc::ChildDetail> no_details;
  const std::vector<appdoc::ChildDetail>& details =
      list.ProtoTypeCell->ChildDetails ? *list.ProtoTypeCell->ChildDetails : no_details;
  appstate::IdSet municipalities, job_types;
  std::vector<appdoc::JobsListCell> cells;
  appstate::Rows kept;
  const task::Timer rendering("jobsListViewModel: render cells loop");
  for (const appstate::Row& job : jobs) {
    // One cell that cannot be rendered fails the whole list.
    ASSIGN_OR_RETURN(appdoc::JobsListCell cell,
                     renderJobsListCell(app, prototype, *job, several, context, reports));
    // Municipalities and job types are gathered before the query test, so a job that the query
    // drops still adds its choices to the options.
    if (const auto muni = text::TrimSpace(job->Attribute("muniName")); !muni.empty()) {
      municipalities.emplace(muni);
    }
    if (std::string type = cellJobTypeFilterValue(cell); !type.empty()) {
      job_types.insert(std::move(type));
    }
    // Tested before the child details are added, so these are not part of what the query sees and
    // are not fetched for a job that drops out.
    if (!matchesJobsListQueryState(state, &cell)) continue;
    std::vector<appdoc::KeyValue> extra = additionalChildCells(
        app, job->Attribute("_globalId"), job->collection, job->subCollection, details);
    if (!extra.empty()) {
      if (!cell.DetailsList) cell.DetailsList.emplace();
      std::ranges::move(extra, std::back_inserter(*cell.DetailsList));
    }
    cell.DistanceMeters = distanceMetersToJob(position, job.get());
    // The two lists must grow together: the planner order is worked out on the jobs in `kept` and
    // then carried over to the cells.
    cells.push_back(std::move(cell));
    kept.push_back(job);
  }
  rendering.Informf("done (%d cells)", cells.size());
  populateJobsListQueryOptions(&view_model, &municipalities, &job_types);

  if (state.sort == kSortByDistance) {
    std::ranges::stable_sort(cells,
                             [](const appdoc::JobsListCell& a, const appdoc::JobsListCell& b) {
                               // Cells without a distance go last and count as equal among
                               // themselves, so the stable sort keeps their order: 10, none, 5
                               // becomes 5, 10, none. Both values are present once this test is
                               // passed.
                               if (!a.DistanceMeters || !b.DistanceMeters)
                                 return a.DistanceMeters.has_value() && !b.DistanceMeters;
                               return *a.DistanceMeters < *b.DistanceMeters;
                             });
    LimitTo(cells, visible_limit, view_model.Name, " after distance sort");
  } else {
    const task::Timer sorting("jobsListViewModel: sortByPlannerPri");
    sortByPlannerPri(app, kept);
    cells = InJobOrder(std::move(cells), kept);
    sorting.Inform("done");
  }
  // New cells go after any that the configured list already holds.
  if (!list.Cells) list.Cells.emplace();
  std::ranges::move(cells, std::back_inserter(*list.Cells));

  if (view_model.Query && view_model.Query->Action &&
      view_model.Query->Action->ReplaceJobsListQueryState) {
    // `kept` has the jobs that matched the query, including those whose cells a distance sort cut
    // off.
    updateMapFilterForJobsList(app,
                               view_model.Query->Action->ReplaceJobsListQueryState->MapFilterName,
                               &view_model, state, argument, kept);
  }
  return view_model;
}

}  // namespace ovra::jobslist
