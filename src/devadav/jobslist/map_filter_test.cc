/*
 * Runs the map filter against an app with three jobs that the picker offers, and reads back the
 * ids published for one filter name. Requests for the active list go through a background task, so
 * those tests wait for a result, call the build directly, or rely on a cached set. The shared
 * caches belong to the fixture's app, so each test starts with its own. One test holds a build at
 * a chosen log line to fix the order of two overlapping requests.
 */
#include "devadav/jobslist/map_filter.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/value/json.h"
#include "devadav/hooks/collection_events.h"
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

// The picker's title uses a raw tag, whose "&" must survive the encoding of the prototype for a
// text search to find the job numbers. The status filter is switched off there, so the jobs need
// no status to be offered.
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

// The row is not put in the app, so a test can pass a list job that the picker does not know, such
// as active-only.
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
  // Empty until something is published for the filter, which differs from a published set without
  // ids; the waits below rely on that.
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
  // Without a filter name or a view model the call changes nothing, so x and y stay.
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
  // The published set was emptied just before and no wait follows, so the ids must come from the
  // cache on this thread. That works because the sort is not part of the key.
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
  // The list's own job-1 stays although 1001 does not match the search: the text is applied to the
  // picker's jobs, of which 1002 alone matches.
  EXPECT_THAT(ids, ElementsAre("job-1", "job-2"));
}

TEST_F(MapFilterTest, OnlyTheNewestRequestPublishes) {
  const appdoc::ViewModel active = ViewModel("active");
  const appdoc::ViewModel completed = ViewModel("completed");
  const jobsListQueryState first{.text = "1001"};
  const std::string older = jobsListMapFilterCacheStorageKey(kFilter, &active, first, "", {});
  // Stands in for an earlier request whose build has not run yet; the test runs it by hand below,
  // so no timing is involved.
  app.env().jobsListCaches.latestMapFilterKey.Store(kFilter, older);

  // The completed list publishes its jobs while the build for the older request still runs.
  updateMapFilterForJobsList(app, kFilter, &completed, {}, "", {Job("done")});
  const fixture::LogCapture log;
  buildMapFilterForJobsListAsync(app, kFilter, older, "active", {}, "", first);
  EXPECT_THAT(Shown(), Optional(ElementsAre("done")));
  EXPECT_THAT(log.Text(), HasSubstr("skipping stale async map filter build for active"));

  // Its set is cached for a later request of that query.
  updateMapFilterForJobsList(app, kFilter, &active, first, "", {});
  // The build for 1001 was skipped for publishing but stored its set, so this request is answered
  // without a wait.
  EXPECT_THAT(Shown(), Optional(ElementsAre("job-1")));
}

// Holds up the first thread that logs a line holding `part`, until released; keeps every line.
class PausingSink : public log::Sink {
 public:
  explicit PausingSink(std::string part) : part_(std::move(part)) {}

  void Write(log::Level, std::string_view message) override {
    std::unique_lock lock(mutex_);
    // The line is kept and announced before the thread may be held, so a waiting test sees it at
    // once.
    lines_.emplace_back(message);
    changed_.notify_all();
    if (paused_ || !message.contains(part_)) return;
    paused_ = true;
    // The wait gives up the mutex, so other threads can go on logging while this one is held. As
    // paused_ stays true, later lines with the same text pass.
    changed_.wait(lock, [&] { return released_; });
  }
  // Each wait lasts a minute at most, so that a failing test does not hang.
  void AwaitPaused() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::minutes(1), [&] { return paused_; });
  }
  void Release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  void Await(std::string_view part) {
    std::unique_lock lock(mutex_);
    // The lines kept so far are searched first, so one logged before this call counts too.
    changed_.wait_for(lock, std::chrono::minutes(1), [&] {
      return std::ranges::any_of(lines_,
                                 [&](const std::string& line) { return line.contains(part); });
    });
  }

 private:
  const std::string part_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool paused_ = false;
  bool released_ = false;
};

// The list asks again when sync brings a job, while the build for its first request, which read
// the jobs before, is still under way: the set that it builds leaves the new job out.
TEST_F(MapFilterTest, ABuildThatReadTheJobsBeforeSyncChangedThemServesNoLaterRequest) {
  const appdoc::ViewModel active = ViewModel("active");
  const std::string key = jobsListMapFilterCacheStorageKey(kFilter, &active, {}, "", {});
  appstate::JobsListCaches& caches = app.env().jobsListCaches;
  // This line marks the point where the first build has read the jobs but has not finished, which
  // is where the sync must fall.
  const auto sink = std::make_shared<PausingSink>("childAttributeMapForCollectionSuffix done");
  // Puts the former sink back when the test ends, also when a failed ASSERT returns early.
  const struct Restore {
    std::shared_ptr<log::Sink> previous;
    ~Restore() { log::SetSink(previous); }
  } restore{log::SetSink(sink)};

  updateMapFilterForJobsList(app, kFilter, &active, {}, "", {});
  sink->AwaitPaused();
  app.Put(kJobs, "job-4",
          {{"_job_nrs", "1004 (Planting)"}, {"_workTeamOrgNumPL", fixture::kContractorOrgNum}});
  // Announces the new job, which outdates the cached sets; the second request below has the same
  // key as the first but a later generation to ask for.
  apphooks::SyncCollectionUpdated(app, kJobs, {"job-4"}, {});
  updateMapFilterForJobsList(app, kFilter, &active, {}, "", {});
  // The second request must have joined the held build before it is released. Otherwise the first
  // could finish alone, and the case of a joined, outdated result would not be tested.
  caches.mapFilterBuildGroup.AwaitCallers(key, 2);
  sink->Release();

  ASSERT_TRUE(
      Eventually([&] { return caches.jobsListMapFilterCache.Find(key).value.has_value(); }));
  EXPECT_THAT(*caches.jobsListMapFilterCache.Find(key).value,
              UnorderedElementsAre("job-1", "job-2", "job-3", "job-4"));
  ASSERT_TRUE(Eventually([&] { return Shown().has_value(); }));
  EXPECT_THAT(*Shown(), UnorderedElementsAre("job-1", "job-2", "job-3", "job-4"));
  // Both requests have the same key, so comparing keys cannot stop the first one; its older
  // generation does, and this line shows that it was skipped.
  sink->Await("skipping stale async map filter build for active");
}

TEST(MapFilterKey, HoldsWhatShapesTheSet) {
  appdoc::ViewModel active{.Name = "active", .Mode = "activeJobs"};
  const jobsListQueryState state{.text = "nes", .workStatuses = {"b", "a"}};
  // The statuses and ids come out sorted, the argument trimmed and the job without an id left out;
  // the fields that are false or empty do not appear in the text.
  EXPECT_EQ(
      jobsListMapFilterCacheStorageKey("f", &active, state, " arg ", {Job("b"), Job("a"), Job("")}),
      R"({"mapFilterName":"f","viewModelName":"active","text":"nes",)"
      R"("workStatuses":["a","b"],"newViewModelArgument":"arg","activeIds":["a","b"]})");
  EXPECT_EQ(jobsListMapFilterCacheStorageKey("", &active, state, "", {}), "");
  EXPECT_THAT(UniqueJobs({Job("a"), Job("b"), Job("a")}).size(), 2);
}

}  // namespace
}  // namespace ovra::jobslist
