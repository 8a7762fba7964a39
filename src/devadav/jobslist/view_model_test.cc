/*
 * Builds the picker's list through jobsListViewModel in a test app and compares the ids of its
 * cells. Sixty jobs are put on the sync server and pulled before each test, numbered so that
 * planner order and distance order run opposite ways, which reveals the order a cap was applied
 * in. Some tests then change reports, configuration or listed jobs and build again, to see what
 * the caches keep and when a sync empties them. The last one builds lists on several threads
 * during such syncs.
 */
#include "devadav/jobslist/view_model.h"

#include <atomic>
#include <thread>

#include <gmock/gmock.h>

#include "base/value/json.h"
#include "devadav/hooks/reporter.h"
#include "devadav/jobslist/map_filter.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::jobslist {
namespace {

using fixture::kJobs;
using ::testing::ElementsAre;
using ::testing::SizeIs;

// Ids in this collection join a job's id and its sub-collection, as in "job-59_UMPPlantingGeom".
constexpr char kReports[] = "UMSluttrapport";

// The cell id has the form by which the view model finds a job's cell again after the planner
// sort. The status filter is skipped here, so a test of it must switch it on. The query has no
// action, so building this list feeds no map filter.
constexpr char kViewModels[] = R"([
  {"name": "addNewJobList", "title": "", "mode": "addNewJobPicker",
   "dataSource": {"collection": "RAravadaded", "skipJobStatusFilter": true, "valueFilter": null},
   "query": {"state": {}, "controls": [{"id": "jobTypes", "type": "m"},
                                        {"id": "municipalities", "type": "m"}]},
   "jobsList": {"cells": [], "protoTypeCells": {"cellId": "{{_globalId}} {{subCollection}}",
       "title": "{{_job_nrs}}", "detailsList": [{"key": "Kommune", "value": "{{muniName}}"},
                                               {"key": "Oppdragstype", "value": "{{jobTypeTitle}}"}],
       "childDetails": []}}}
])";

class JobsListViewModelTest : public ::testing::Test {
 protected:
  JobsListViewModelTest() {
    app.Open(kJobs);
    // Job i has priority 60 - i and lies 10 * i metres from job-00, so job-59 is the most urgent
    // and also the farthest from job-00. It alone is in Åmot.
    for (int i = 0; i < 60; ++i) {
      app.servers().sync().Put(kJobs, Sprintf("job-%02d", i),
                               {{"_job_nrs", Sprintf("%d (Planting)", 1000 + i)},
                                {"muniName", i == 59 ? "Åmot" : "Nes"},
                                {"orderPrioNumPL", 60 - i},
                                {"_workTeamOrgNumPL", fixture::kContractorOrgNum}},
                               geometry::Point{300'000.0 + 10 * i, 6'700'000});
    }
    // The jobs are only on the server until this pass brings them into the app.
    EXPECT_OK(app.snapshot().GetSyncDb(kJobs).value()->TriggerSync({}));
  }

  // Replaces the whole query state and leaves the rest of the view model as configured.
  Result<appdoc::ViewModel> Build(ValueMap state) const {
    appdoc::ViewModel view_model = app.env().Config.GetViewModel("addNewJobList").value();
    view_model.Query->State = std::move(state);
    return jobsListViewModel(app, {.ViewModel = view_model}, "");
  }

  // The first six characters are the job's id: "job-59 UMPPlantingGeom" gives "job-59". The built
  // view model stays in `last` until the next call, for checks that go beyond the ids.
  std::vector<std::string> Cells(ValueMap state = {}) {
    const auto built = Build(std::move(state));
    EXPECT_OK(built);
    last = built.value_or(appdoc::ViewModel());
    std::vector<std::string> ids;
    if (last.JobsList && last.JobsList->Cells) {
      for (const auto& cell : *last.JobsList->Cells) ids.push_back(cell.CellID.substr(0, 6));
    }
    return ids;
  }

  // What sync pulls reaches the core as it does in the app.
  fixture::App app{{.user = fixture::kContractor,
                    .config =
                        [](appdoc::Config& config) {
                          config.ViewModels =
                              ParseJson<std::vector<appdoc::ViewModel>>(kViewModels).value();
                        },
                    .registry =
                        [](const auto& env, auto&, syncdbs::SyncDbsOptions& options) {
                          options.Callback = std::make_shared<apphooks::Reporter>(env);
                        }}};
  appdoc::ViewModel last;
};

TEST_F(JobsListViewModelTest, ThePickerIsCappedInPlannerOrder) {
  const std::vector<std::string> capped = Cells();
  ASSERT_THAT(capped, SizeIs(50));
  EXPECT_EQ(capped.front(), "job-59");  // Priority 1.
  // Its priority is 60 - 10 = 50, the last place under the cap.
  EXPECT_EQ(capped.back(), "job-10");
  const auto& controls = last.Query->Controls;
  ASSERT_EQ(controls[1].Options.size(), 2);  // Both municipalities, from all candidates.
  EXPECT_EQ(controls[1].Options[1].ID, "Åmot");
  ASSERT_EQ(controls[0].Options.size(), 1);
  EXPECT_EQ(controls[0].Options[0].ID, "Planting");

  // The job numbers run from 1000 to 1059, and only 1000 to 1009 contain "100".
  EXPECT_THAT(Cells({{"text", "100"}}), SizeIs(10));  // A search lifts the cap.
  // No job has been completed here; the toggle alone lifts the cap.
  EXPECT_THAT(Cells({{"showCompleted", true}}), SizeIs(60));
  EXPECT_THAT(Cells({{"municipalities", ValueList{"Åmot"}}}), ElementsAre("job-59"));
  EXPECT_THAT(Cells({{"workStatuses", ValueList{"Started"}}}), SizeIs(50));
}

// The cap keeps the most urgent jobs that the field app shows, not the most urgent jobs of all.
TEST_F(JobsListViewModelTest, ThePickersCapCountsOnlyTheJobsThatItsOrganisationShows) {
  app.servers().PutOrgConfig("UM", R"({"customConfigObjects": {
      "ConfigCustomSkogkulturGeomStatusToIncludeInVozuVaroraJobsList": ["Aktiv"]}})");
  // The planner's fifty most urgent jobs are still being planned.
  for (int i = 0; i < 60; ++i) {
    // Jobs 0 to 9 are active with priorities 60 to 51, and the other fifty are planned with
    // priorities 50 to 1. A cap applied before the status is looked at would hold just those fifty
    // and leave an empty list.
    app.servers().sync().Put(kJobs, Sprintf("job-%02d", i),
                             {{"_job_nrs", Sprintf("%d (Planting)", 1000 + i)},
                              {"muniName", "Nes"},
                              {"orderPrioNumPL", 60 - i},
                              {"_UMPPlantingGeom_status", i < 10 ? "Aktiv" : "Planlagt"},
                              {"_workTeamOrgNumPL", fixture::kContractorOrgNum}});
  }
  ASSERT_OK(app.snapshot().GetSyncDb(kJobs).value()->TriggerSync({}));
  // Candidates kept from before must not answer for the new configuration and statuses.
  app.env().jobsListCaches.clearJobsListCandidateCache();

  appdoc::ViewModel view_model = app.env().Config.GetViewModel("addNewJobList").value();
  // Build takes the view model as configured, with the filter skipped, so this test makes its own
  // copy and calls the function directly.
  view_model.DataSource->SkipJobStatusFilter = false;
  const auto built = jobsListViewModel(app, {.ViewModel = view_model}, "");
  ASSERT_OK(built);
  std::vector<std::string> ids;
  for (const auto& cell : *built->JobsList->Cells) ids.push_back(cell.CellID.substr(0, 6));
  ASSERT_THAT(ids, SizeIs(10));
  // Priority 60 - 9 = 51, the most urgent of the active jobs.
  EXPECT_EQ(ids.front(), "job-09");
}

TEST_F(JobsListViewModelTest, DistanceSortsAllThenCuts) {
  // This is where job-00 lies. A cut by priority before the sort would leave job-10 to job-59,
  // with job-10 in front; the cut after the sort leaves job-00 to job-49.
  app.SetPosition({300'000, 6'700'000});
  const std::vector<std::string> nearest = Cells({{"sort", "distance"}});
  ASSERT_THAT(nearest, SizeIs(50));
  EXPECT_EQ(nearest.front(), "job-00");
  EXPECT_EQ(nearest.back(), "job-49");
  EXPECT_DOUBLE_EQ(*(*last.JobsList->Cells)[1].DistanceMeters, 10);
}

TEST_F(JobsListViewModelTest, ListedJobsOnce) {
  // From here on job-59 comes both from the collection and from the completed list.
  ASSERT_OK(app.env().jobLists.addCacheAction(
      app.store(), "completed_jobs",
      {.Collection = kJobs, .SubCollection = "UMPPlantingGeom", .GlobalID = "job-59"}));
  const std::vector<std::string> cells = Cells({{"showCompleted", true}});
  EXPECT_THAT(cells, SizeIs(60));
  EXPECT_EQ(std::ranges::count(cells, "job-59"), 1);
  // Without a "showActive" control the toggle does nothing, and the cap stays.
  EXPECT_THAT(Cells({{"showActive", true}}), SizeIs(50));
  // An empty route is turned down before any job is read.
  EXPECT_THAT(jobsListViewModel(app, {}, ""), FailsWith("route missing view model"));
}

// The empty trigger uses up the throttle, so the builds, which start a sync only after ten
// seconds, find that one has just started. What changes the lists is then the work of the test
// itself.
TEST_F(JobsListViewModelTest, RepeatedRequestsReadTheCacheUntilSyncBringsAnEndReport) {
  // No pass of all collections in the background meanwhile.
  app.env().syncThrottle.TriggerIfMoreThanSince(std::chrono::hours(1), [] {});
  // Without the cap a dropped job shows in the count; under it, the next job would fill the free
  // place.
  const ValueMap all = {{"showCompleted", true}};
  EXPECT_THAT(Cells(all), SizeIs(60));

  // A report written here, without sync, does not reach the list that is kept.
  const auto reports = app.Open(kReports);
  const auto values =
      fixture::ValuesOf(**reports->db().GetTheCollection(), {{"workStatus", "Rejected"}});
  ASSERT_OK(reports->db().InsertOrUpdateGeometry({}, "job-59_UMPPlantingGeom", values, nullptr,
                                                 app.env().login()->ClientID));
  EXPECT_THAT(Cells(all), SizeIs(60));

  // One that sync brings empties the caches, and the next request reads both.
  app.servers().sync().Put(kReports, "job-58_UMPPlantingGeom", {{"workStatus", "Rejected"}});
  ASSERT_OK(reports->TriggerSync({}));
  const std::vector<std::string> cells = Cells(all);
  // Both job-58 and job-59 are rejected by now: 60 - 2 = 58.
  EXPECT_THAT(cells, SizeIs(58));
  EXPECT_EQ(std::ranges::count(cells, "job-58"), 0);
}

// The expected sizes hold throughout because a report with the status "Started" removes no job, so
// a wrong size points to caches read while they were being cleared.
TEST_F(JobsListViewModelTest, ListsOnEightThreadsWhileSyncClearsTheCachesAndMapFiltersBuild) {
  const auto reports = app.Open(kReports);
  std::atomic<bool> done = false;
  std::thread sync([&] {
    for (int i = 0; !done; ++i) {
      // After sixty rounds the same ids come again, so the sync thread can go on for as long as
      // the lists take.
      app.servers().sync().Put(kReports, Sprintf("job-%02d_UMPPlantingGeom", i % 60),
                               {{"workStatus", "Started"}});
      EXPECT_OK(reports->TriggerSync({}));
    }
  });
  // Made before the threads start and only read by them, so it needs no lock.
  const appdoc::ViewModel active{.Name = "active", .Mode = std::string(kActiveJobsMode)};
  std::vector<std::thread> lists;
  for (int t = 0; t < 8; ++t) {
    // `t` is copied because the loop changes it while the threads run. The rest is taken by
    // reference and outlives the threads, which are joined below.
    lists.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        const ValueMap state = t % 2 ? ValueMap{{"showCompleted", true}} : ValueMap{};
        const auto built = Build(state);
        // A failure here returns from this thread's function only; the other threads and the test
        // go on.
        ASSERT_OK(built);
        EXPECT_EQ(built->JobsList->Cells->size(), t % 2 ? 60 : 50);
        // Eight threads share three names, so threads 0, 3 and 6 may update the same filter at the
        // same time.
        updateMapFilterForJobsList(app, Sprint("filter-", t % 3), &active, {}, "", {});
      }
    });
  }
  // The sync thread is told to stop only after the last list is built, so that syncs go on during
  // all the rounds.
  for (std::thread& list : lists) list.join();
  done = true;
  sync.join();
}

}  // namespace
}  // namespace ovra::jobslist
