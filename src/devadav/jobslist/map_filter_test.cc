#include "devadav/jobslist/map_filter.h"

#include <gmock/gmock.h>

#include "base/value/json.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/check/log_capture.h"

namespace ovra::jobslist {
namespace {

using fixture::kJobs;
using fixture::kStands;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Optional;
using ::testing::UnorderedElementsAre;

constexpr char kViewModels[] = R"([
  {"name": "addNewJobList", "title": "", "mode": "addNewJobPicker",
   "dataSource": {"collection": "RAravadaded", "skipJobStatusFilter": true, "valueFilter": null},
   "jobsList": {"cells": [], "protoTypeCells": {"cellId": "{{_globalId}}", "title": "{{&_job_nrs}}",
                "detailsList": [], "childDetails": []}}},
  {"name": "active", "title": "", "mode": "activeJobs",
   "jobsList": {"cells": [], "protoTypeCells": {"cellId": "", "title": "", "detailsList": [],
                "childDetails": []}}},
  {"name": "completed", "title": "", "mode": "completedJobs",
   "jobsList": {"cells": [], "protoTypeCells": {"cellId": "", "title": "", "detailsList": [],
                "childDetails": []}}}
])";
constexpr char kFilter[] = "overviewJobs";

appstate::Row Job(std::string global_id) {
  return std::make_shared<const appstate::ColAttrs>(appstate::ColAttrs{
      .collection = kJobs, .subCollection = kStands, .attributes = {{"_globalId", global_id}}});
}

class MapFilterTest : public ::testing::Test {
 protected:
  MapFilterTest() {
    for (int i = 1; i <= 3; ++i) {
      app.Put(kJobs, Sprintf("job-%d", i),
              {{"_job_nrs", Sprintf("100%d (Planting)", i)},
               {"_workTeamOrgNumPL", fixture::kContractorOrgNum}});
    }
  }

  appdoc::ViewModel ViewModel(std::string_view name) {
    return app.env().Config.GetViewModel(name).value();
  }
  std::optional<appstate::IdSet> Shown() {
    return app.env().jobsList.visibleJobsForMapFilter(kFilter);
  }

  fixture::App app{{.user = fixture::kContractor, .config = [](appdoc::Config& config) {
                      config.ViewModels =
                          ParseJson<std::vector<appdoc::ViewModel>>(kViewModels).value();
                    }}};
};

TEST_F(MapFilterTest, AnotherListPublishesItsOwnJobsAtOnce) {
  const appdoc::ViewModel completed = ViewModel("completed");
  updateMapFilterForJobsList(app, kFilter, &completed, {}, "", {Job("x"), Job("y")});
  EXPECT_THAT(Shown(), Optional(ElementsAre("x", "y")));
  updateMapFilterForJobsList(app, "", &completed, {}, "", {Job("z")});
  updateMapFilterForJobsList(app, kFilter, nullptr, {}, "", {Job("z")});
  EXPECT_THAT(Shown(), Optional(ElementsAre("x", "y")));
}

TEST_F(MapFilterTest, TheActiveListAddsThePickersJobs) {
  const appdoc::ViewModel active = ViewModel("active");
  updateMapFilterForJobsList(app, kFilter, &active, {}, "", {Job("job-1"), Job("active-only")});
  ASSERT_TRUE(Eventually([&] { return Shown().has_value(); }));
  EXPECT_THAT(*Shown(), UnorderedElementsAre("active-only", "job-1", "job-2", "job-3"));

  // The same request again is served from the cache at once, whatever the sort.
  app.env().jobsList.storeVisibleJobIDsForMapFilter(kFilter, {});
  updateMapFilterForJobsList(app, kFilter, &active, {.sort = "distance"}, "",
                             {Job("job-1"), Job("active-only")});
  EXPECT_THAT(Shown(), Optional(UnorderedElementsAre("active-only", "job-1", "job-2", "job-3")));

  // A search renders the picker's cells as the list does, its raw tags too, and keeps those that
  // match.
  ASSERT_OK_AND_ASSIGN(
      const appstate::Rows found,
      mapFilterValuesForJobsList(app, &active, {.text = "1002"}, {Job("job-1")}, ""));
  std::vector<std::string> ids;
  for (const auto& row : found) ids.emplace_back(row->Attribute("_globalId"));
  EXPECT_THAT(ids, ElementsAre("job-1", "job-2"));
}

TEST_F(MapFilterTest, OnlyTheNewestRequestPublishes) {
  const appdoc::ViewModel active = ViewModel("active");
  const appdoc::ViewModel completed = ViewModel("completed");
  const jobsListQueryState first{.text = "1001"};
  const std::string older = jobsListMapFilterCacheStorageKey(kFilter, &active, first, "", {});
  app.env().jobsListCaches.latestMapFilterKey.Store(kFilter, older);

  // The completed list publishes its jobs while the build for the older request still runs.
  updateMapFilterForJobsList(app, kFilter, &completed, {}, "", {Job("done")});
  const fixture::LogCapture log;
  buildMapFilterForJobsListAsync(app, kFilter, older, "active", {}, "", first);
  EXPECT_THAT(Shown(), Optional(ElementsAre("done")));
  EXPECT_THAT(log.Text(), HasSubstr("skipping stale async map filter build for active"));

  // Its set is cached for a later request of that query.
  updateMapFilterForJobsList(app, kFilter, &active, first, "", {});
  EXPECT_THAT(Shown(), Optional(ElementsAre("job-1")));
}

TEST(MapFilterKey, HoldsWhatShapesTheSet) {
  appdoc::ViewModel active{.Name = "active", .Mode = "activeJobs"};
  const jobsListQueryState state{.text = "nes", .workStatuses = {"b", "a"}};
  EXPECT_EQ(
      jobsListMapFilterCacheStorageKey("f", &active, state, " arg ", {Job("b"), Job("a"), Job("")}),
      R"({"mapFilterName":"f","viewModelName":"active","text":"nes",)"
      R"("workStatuses":["a","b"],"newViewModelArgument":"arg","activeIds":["a","b"]})");
  EXPECT_EQ(jobsListMapFilterCacheStorageKey("", &active, state, "", {}), "");
  EXPECT_THAT(UniqueJobs({Job("a"), Job("b"), Job("a")}).size(), 2);
}

}  // namespace
}  // namespace ovra::jobslist
