/*
 * Checks the visibility rules against end reports in a fixture app whose user is a contractor. The
 * first test mixes assignments and statuses and runs the same rows through several filters; the
 * second uses long lists to show that a limit cuts the result without losing rows in later
 * batches.
 */
#include "devadav/jobslist/visibility.h"

#include <gmock/gmock.h>

#include "auth/user/user.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::jobslist {
namespace {

using ::testing::ElementsAre;

constexpr char kReports[] = "UMSluttrapport";
constexpr char kStands[] = "UMPPlantingGeom";

appstate::Row Job(std::string global_id) {
  return std::make_shared<const appstate::ColAttrs>(
      appstate::ColAttrs{.collection = "UMRAravadaded",
                         .subCollection = kStands,
                         .attributes = {{"_globalId", std::move(global_id)},
                                        {"_workTeamOrgNum", fixture::kContractorOrgNum}}});
}

std::vector<std::string> Ids(const appstate::Rows& rows) {
  std::vector<std::string> ids;
  // A row without an id shows up as an empty string, which is how the expectations below name it.
  for (const appstate::Row& row : rows) ids.emplace_back(row->Attribute("_globalId"));
  return ids;
}

TEST(Visibility, AssignmentsAndWorkStatusesOfTheEndReports) {
  fixture::App app({.user = fixture::kContractor});
  const std::string me = auth::GetMe(*app.env().Auth).value().uuid();
  app.Put(kReports, "rejected_UMPPlantingGeom", {{"workStatus", "Rejected"}});
  app.Put(kReports, "done_UMPPlantingGeom", {{"workStatus", "Completed"}});
  // Assigned to another user and to no one else, so this job is missing from each of the expected
  // lists.
  app.Put(kReports, "other_UMPPlantingGeom", {{"_workTeamOrgWorkers", "someone-else"}});
  app.Put(kReports, "mine_UMPPlantingGeom",
          {{"_workTeamOrgWorkers", "someone-else, " + me}, {"workStatus", "Started"}});
  // "unreported" has no end report, and the last row has no attributes at all, so no id either.
  const appstate::Rows rows = {Job("rejected"), Job("unreported"),
                               Job("other"),    Job("mine"),
                               Job("done"),     std::make_shared<const appstate::ColAttrs>()};

  EXPECT_THAT(Ids(removeJobsUserShouldNotSee(app, rows, false, 0, std::nullopt)),
              ElementsAre("unreported", "mine", "done", ""));
  // The filter made from an empty query also drops the completed job, which the default filter
  // above keeps.
  EXPECT_THAT(Ids(removeJobsUserShouldNotSee(app, rows, true, 0, newJobsListWorkStatusFilter({}))),
              ElementsAre("unreported", "mine", ""));
  const jobsListQueryState chosen{.hasWorkStatusFilter = true,
                                  .workStatuses = {"Rejected", "NotStarted"}};
  // "unreported" passes as NotStarted though it has no report. The two matches meet the limit, so
  // the row without an id is not reached.
  EXPECT_THAT(
      Ids(removeJobsUserShouldNotSee(app, rows, false, 2, newJobsListWorkStatusFilter(chosen))),
      ElementsAre("rejected", "unreported"));

  const assignment::Assignments assignments = batchFetchWorkersForJobs(app, rows);
  // "unreported" has no report to find and the row without an id is skipped, which leaves four of
  // the six rows.
  ASSERT_EQ(assignments.size(), 4);
  // The list is split at the comma, and the space after it does not end up in the id.
  EXPECT_THAT(assignments.at("mine_UMPPlantingGeom").UserIds, ElementsAre("someone-else", me));
  EXPECT_EQ(assignments.at("mine_UMPPlantingGeom").WorkStatus, "Started");
}

TEST(Visibility, ALimitStopsWhenItIsMet) {
  fixture::App app({.user = fixture::kContractor});
  app.Open(kReports);
  appstate::Rows first_visible, scattered;
  for (int i = 0; i < 1000; ++i) {
    first_visible.push_back(Job(Sprintf("a%d", i)));
    scattered.push_back(Job(Sprintf("b%d", i)));
    if (i < 60)
      app.servers().sync().Put(kReports, Sprintf("a%d_%s", i, kStands),
                               {{"workStatus", "Started"}});
    // The multiples of 33 from 0 to 990 are 31 rows, spread over all ten batches of 100.
    if (i % 33 == 0)
      app.servers().sync().Put(kReports, Sprintf("b%d_%s", i, kStands),
                               {{"workStatus", "Started"}});
  }
  // The reports were put on the server, so they must be synced before the local database can
  // answer with them.
  ASSERT_OK(app.snapshot().GetSyncDb(kReports).value()->TriggerSync({}));
  const auto started =
      newJobsListWorkStatusFilter({.hasWorkStatusFilter = true, .workStatuses = {"Started"}});
  // Rows a0 to a59 match, all within the first batch, so the limit of 50 has to cut inside it,
  // after a49.
  const appstate::Rows some = removeJobsUserShouldNotSee(app, first_visible, false, 50, started);
  ASSERT_EQ(some.size(), 50);
  EXPECT_EQ(some.back()->Attribute("_globalId"), "a49");
  // Fewer rows match than the limit asks for, so the search runs to the end of the list and finds
  // as many as it does without a limit.
  EXPECT_EQ(removeJobsUserShouldNotSee(app, scattered, false, 50, started).size(), 31);
  EXPECT_EQ(removeJobsUserShouldNotSee(app, scattered, false, 0, started).size(), 31);
  EXPECT_EQ(removeJobsUserShouldNotSee(app, scattered, false, 3, started).size(), 3);
}

}  // namespace
}  // namespace ovra::jobslist
