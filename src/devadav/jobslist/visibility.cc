/*
 * Narrows a job list to the rows the user may see, going by the assignments and work statuses in
 * end reports. The report ids of the rows are grouped by collection and fetched into one map, and
 * visibleJobsForUser then tests the rows against that map, so reports are not read row by row.
 * With a limit this goes batch by batch until enough rows are found; without one it runs once over
 * the whole list. A failed read of the user or of the reports is logged, and the work goes on with
 * what is known.
 */
#include "devadav/jobslist/visibility.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "auth/user/user.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "devadav/jobs/work_status.h"
#include "model/messages/features.h"
#include "sync/features/lookup.h"

namespace ovra::jobslist {
namespace {

jobsListWorkStatusFilter DefaultFilter() {
  jobsListWorkStatusFilter filter;
  filter.exclude.emplace("Rejected", true);
  return filter;
}

// The fetch and the later lookup both build their key here, so they agree: job "mine" in
// UMPPlantingGeom has the report "mine_UMPPlantingGeom".
std::string EndReportId(const appstate::ColAttrs& row) {
  return jobs::EndReportId(row.Attribute("_globalId"), row.subCollection);
}

appstate::Rows removeJobsUserShouldNotSeeLimited(const appstate::Snapshot& app,
                                                 const appstate::Rows& rows, const pb::PBUser* user,
                                                 const pb::PBOvraloggUser* me, int64_t limit,
                                                 const jobsListWorkStatusFilter& filter) {
  appstate::Rows visible;
  const auto wanted = static_cast<size_t>(limit);
  // Reports are fetched only for batches that are needed. 250 rows make batches of 100, 100 and
  // 50, and the loop ends early once enough rows are visible.
  for (size_t start = 0; start < rows.size() && visible.size() < wanted;
       start += kVisibilityBatch) {
    const std::span<const appstate::Row> batch(rows.data() + start,
                                               std::min(kVisibilityBatch, rows.size() - start));
    const assignment::Assignments assignments = batchFetchWorkersForJobs(app, batch);
    // By the loop condition at least 1 is still wanted here, which matters because 0 would mean no
    // limit. If 50 are wanted and 31 are found, this batch may add 19.
    appstate::Rows found = visibleJobsForUser(batch, user, me, assignments, filter,
                                              static_cast<int64_t>(wanted - visible.size()));
    std::ranges::move(found, std::back_inserter(visible));
  }
  return visible;
}

}  // namespace

appstate::Rows removeJobsUserShouldNotSee(const appstate::Snapshot& app, const appstate::Rows& rows,
                                          bool refresh_from_web, int64_t limit,
                                          const std::optional<jobsListWorkStatusFilter>& filter) {
  std::optional<pb::PBUser> user;
  // A failure leaves the user empty: the checks then get a null user, and the list is still made.
  if (auto got = auth::GetMe(
          app.auth(), refresh_from_web ? cache::kReadWebUpdateCache : cache::kCacheThenWeb)) {
    user = *std::move(got);
  } else {
    log::Errorf("Unable to get me: %v", got.error());
  }
  pb::PBOvraloggUser me;
  // On failure the message keeps its default values, so unlike the user record it is never passed
  // on as null.
  if (auto got = auth::PBUser(app.auth())) {
    me = *std::move(got);
  } else {
    log::Errorf("Unable to get user: %v", got.error());
  }
  // The conditional makes a temporary, and binding it to the reference keeps it alive until the
  // function returns.
  const jobsListWorkStatusFilter& chosen = filter ? *filter : DefaultFilter();
  const pb::PBUser* user_record = user ? &*user : nullptr;
  // Zero and negative limits alike mean no limit, and the reports of all rows are then fetched
  // together.
  if (limit < 1) {
    return visibleJobsForUser(rows, user_record, &me, batchFetchWorkersForJobs(app, rows), chosen,
                              0);
  }
  return removeJobsUserShouldNotSeeLimited(app, rows, user_record, &me, limit, chosen);
}

appstate::Rows visibleJobsForUser(std::span<const appstate::Row> rows, const pb::PBUser* user,
                                  const pb::PBOvraloggUser* me,
                                  const assignment::Assignments& assignments,
                                  const jobsListWorkStatusFilter& filter, int64_t limit) {
  appstate::Rows visible;
  for (const appstate::Row& row : rows) {
    // The test is for presence: a row whose id is there but empty still goes through the checks
    // below. A row kept for want of an id counts towards the limit too.
    if (!row->attributes.contains("_globalId")) {
      visible.push_back(row);
    } else {
      const std::string_view global_id = row->Attribute("_globalId");
      if (!assignment::shouldUserSeeThisJobWithCache(global_id, row->subCollection,
                                                     row->Attribute("_workTeamOrgNum"), user, me,
                                                     assignments)) {
        continue;
      }
      const auto assigned = assignments.find(EndReportId(*row));
      const bool known = assigned != assignments.end();
      // A job without a report and a report with an empty status both give an empty string, so the
      // filter is also told which of the two it is.
      if (!filter.allows(known ? assigned->second.WorkStatus : std::string(), known)) continue;
      visible.push_back(row);
    }
    if (limit > 0 && std::cmp_greater_equal(visible.size(), limit)) break;
  }
  return visible;
}

assignment::Assignments batchFetchWorkersForJobs(const appstate::Snapshot& app,
                                                 std::span<const appstate::Row> rows) {
  std::map<std::string, std::vector<std::string>, std::less<>> ids_by_collection;
  for (const appstate::Row& row : rows) {
    if (row->Attribute("_globalId").empty()) continue;
    ids_by_collection[jobs::EndReportCollection(row->subCollection)].push_back(EndReportId(*row));
  }
  assignment::Assignments assignments;
  // With no ids to look up, the databases are not asked for at all.
  if (ids_by_collection.empty()) return assignments;
  const auto dbs = app.RequireSyncDbs();
  for (const auto& [collection, ids] : ids_by_collection) {
    // When the databases cannot be had, their error stands in for each collection's result, so it
    // is logged below and the map comes back empty.
    auto reports = dbs ? syncfeatures::BatchGetFeaturesForGlobalIDs({}, **dbs, ids, collection,
                                                                    language::Current())
                       : Result<syncfeatures::PBFeaturesByGlobalId>(dbs.error());
    if (!reports) {
      log::Errorf("Error batch-fetching from %v: %v", collection, reports.error());
      // One failing collection does not cost the others their assignments. Its jobs then look like
      // jobs that have no report.
      continue;
    }
    for (const auto& [id, report] : *reports) {
      assignments.insert_or_assign(
          id,
          assignment::workers{.UserIds = assignment::splitAssignedIDs(
                                  model::StringForFieldNamed(report, assignment::kWorkersField)),
                              .TeamIds = assignment::splitAssignedIDs(
                                  model::StringForFieldNamed(report, assignment::kTeamsField)),
                              .WorkStatus = model::StringForFieldNamed(report, "workStatus")});
    }
  }
  return assignments;
}

}  // namespace ovra::jobslist
