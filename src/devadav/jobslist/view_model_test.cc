#include "devadav/jobslist/view_model.h"

#include <gmock/gmock.h>

#include "base/value/json.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::jobslist {
namespace {

using fixture::kJobs;
using ::testing::ElementsAre;
using ::testing::SizeIs;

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
    for (int i = 0; i < 60; ++i) {
      app.servers().sync().Put(kJobs, Sprintf("job-%02d", i),
                               {{"_job_nrs", Sprintf("%d (Planting)", 1000 + i)},
                                {"muniName", i == 59 ? "Åmot" : "Nes"},
                                {"orderPrioNumPL", 60 - i},
                                {"_workTeamOrgNumPL", fixture::kContractorOrgNum}},
                               geometry::Point{300'000.0 + 10 * i, 6'700'000});
    }
    EXPECT_OK(app.snapshot().GetSyncDb(kJobs).value()->TriggerSync({}));
  }

  std::vector<std::string> Cells(ValueMap state = {}) {
    appdoc::ViewModel view_model = app.env().Config.GetViewModel("addNewJobList").value();
    view_model.Query->State = std::move(state);
    const auto built = jobsListViewModel(app, {.ViewModel = view_model}, "");
    EXPECT_OK(built);
    last = built.value_or(appdoc::ViewModel());
    std::vector<std::string> ids;
    if (last.JobsList && last.JobsList->Cells) {
      for (const auto& cell : *last.JobsList->Cells) ids.push_back(cell.CellID.substr(0, 6));
    }
    return ids;
  }

  fixture::App app{{.user = fixture::kContractor, .config = [](appdoc::Config& config) {
                      config.ViewModels =
                          ParseJson<std::vector<appdoc::ViewModel>>(kViewModels).value();
                    }}};
  appdoc::ViewModel last;
};

TEST_F(JobsListViewModelTest, ThePickerIsCappedInPlannerOrder) {
  const std::vector<std::string> capped = Cells();
  ASSERT_THAT(capped, SizeIs(50));
  EXPECT_EQ(capped.front(), "job-59");  // Priority 1.
  EXPECT_EQ(capped.back(), "job-10");
  const auto& controls = last.Query->Controls;
  ASSERT_EQ(controls[1].Options.size(), 2);  // Both municipalities, from all candidates.
  EXPECT_EQ(controls[1].Options[1].ID, "Åmot");
  ASSERT_EQ(controls[0].Options.size(), 1);
  EXPECT_EQ(controls[0].Options[0].ID, "Planting");

  EXPECT_THAT(Cells({{"text", "100"}}), SizeIs(10));  // A search lifts the cap.
  EXPECT_THAT(Cells({{"showCompleted", true}}), SizeIs(60));
  EXPECT_THAT(Cells({{"municipalities", ValueList{"Åmot"}}}), ElementsAre("job-59"));
  EXPECT_THAT(Cells({{"workStatuses", ValueList{"Started"}}}), SizeIs(50));
}

TEST_F(JobsListViewModelTest, DistanceSortsAllThenCuts) {
  app.SetPosition({300'000, 6'700'000});
  const std::vector<std::string> nearest = Cells({{"sort", "distance"}});
  ASSERT_THAT(nearest, SizeIs(50));
  EXPECT_EQ(nearest.front(), "job-00");
  EXPECT_EQ(nearest.back(), "job-49");
  EXPECT_DOUBLE_EQ(*(*last.JobsList->Cells)[1].DistanceMeters, 10);
}

TEST_F(JobsListViewModelTest, ListedJobsOnce) {
  ASSERT_OK(app.env().jobLists.addCacheAction(
      app.store(), "completed_jobs",
      {.Collection = kJobs, .SubCollection = "UMPPlantingGeom", .GlobalID = "job-59"}));
  const std::vector<std::string> cells = Cells({{"showCompleted", true}});
  EXPECT_THAT(cells, SizeIs(60));
  EXPECT_EQ(std::ranges::count(cells, "job-59"), 1);
  // Without a "showActive" control the toggle does nothing, and the cap stays.
  EXPECT_THAT(Cells({{"showActive", true}}), SizeIs(50));
  EXPECT_THAT(jobsListViewModel(app, {}, ""), FailsWith("route missing view model"));
}

}  // namespace
}  // namespace ovra::jobslist
