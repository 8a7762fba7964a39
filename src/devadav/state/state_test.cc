// The self-locking parts of the environment, each on its own.
#include "base/cache/values.h"
#include "base/oqtime/fake_clock.h"
#include "base/task/for_each.h"
#include "base/value/json.h"
#include "devadav/state/environment.h"
#include "testing/check/check.h"
#include "testing/http/memory_cache.h"

namespace ovra::appstate {
namespace {

using appdoc::CacheAction;
using ::testing::ElementsAre;
using ::testing::Optional;

CacheAction Job(std::string id) {
  return {.Collection = "UMRAravadaded", .SubCollection = "UMPPlantingGeom", .GlobalID = id};
}

// Reads the stored list itself, so the tests see what was written and in which order.
std::vector<std::string> Ids(cache::CacheRequestHandler& store) {
  const std::vector<CacheAction> jobs = ReadJobList(store, kActivatedJobs).value();
  std::vector<std::string> ids;
  for (const CacheAction& job : jobs) ids.push_back(job.GlobalID);
  return ids;
}

// Two entries are the same job when collection, sub-collection and global id agree. The name of
// the id field does not count, so same_job is taken for the first "b", while other_part is a job
// of its own. Four adds therefore leave three entries.
TEST(JobLists, HoldEachJobOnceAndInOrder) {
  standin::MemoryCache store;
  JobLists lists;
  CacheAction same_job = Job("b");
  same_job.GlobalIdFieldName = "_globalId";
  CacheAction other_part = Job("b");
  other_part.SubCollection = "UMPSaaingGeom";
  for (const CacheAction& job : {Job("b"), Job("a"), same_job, other_part}) {
    ASSERT_OK(lists.addToCache(store, {.Name = kActivatedJobs, .AddToCache = job}));
  }
  EXPECT_THAT(Ids(store), ElementsAre("b", "a", "b"));

  // Removal matches in the same way: same_job takes out the first "b", and the "b" of the other
  // sub-collection stays behind "a".
  ASSERT_OK(lists.removeFromCache(store, {.Name = kActivatedJobs, .RemoveFromCache = same_job}));
  ASSERT_OK(lists.removeCacheAction(store, kActivatedJobs, Job("absent")));
  // The completed list was never written, so there is nothing to remove, and the "a" in the
  // activated list is untouched.
  ASSERT_OK(lists.removeCacheAction(store, kCompletedJobs, Job("a")));
  EXPECT_THAT(Ids(store), ElementsAre("a", "b"));

  EXPECT_THAT(lists.addToCache(store, {}), FailsWith("missing addToCache"));
  EXPECT_THAT(lists.removeFromCache(store, {}), FailsWith("missing removeFromCache"));
}

// A list that fails to parse must stop the change. If it were taken for an empty one, the add
// would write a list of one job over whatever the store held.
TEST(JobLists, OneThatCannotBeReadIsNotOverwritten) {
  standin::MemoryCache store;
  ASSERT_OK(cache::BytesToCache(store, kActivatedJobs, "[{"));
  const auto before = store.Entries();
  JobLists lists;
  EXPECT_FALSE(lists.addCacheAction(store, kActivatedJobs, Job("a")));
  EXPECT_FALSE(lists.removeCacheAction(store, kActivatedJobs, Job("a")));
  EXPECT_EQ(store.Entries(), before);
}

// Each of the 60 steps takes out one old job and adds one new one. A change that read the list
// before another's write and wrote after it would bring an old job back or lose a new one, and the
// final comparison would show it.
TEST(JobLists, ChangesAtTheSameTimeAllTakeEffect) {
  constexpr size_t kCount = 60;
  standin::MemoryCache store;
  JobLists lists;
  std::vector<std::string> added;
  for (size_t i = 0; i < kCount; ++i) {
    ASSERT_OK(lists.addCacheAction(store, kActivatedJobs, Job(Sprint("old", i))));
    added.push_back(Sprint("new", i));
  }
  const auto replace = [&](const Context&, size_t i) -> Status {
    RETURN_IF_ERROR(lists.RemoveIf(store, kActivatedJobs, [&](const CacheAction& job) {
      return job.GlobalID == Sprint("old", i);
    }));
    return lists.addCacheAction(store, kActivatedJobs, Job(added[i]));
  };
  ASSERT_OK(task::ForEachIndex({}, kCount, replace, task::WithMaxWorkers(8)));
  // The workers finish in no fixed order, so only the contents are compared.
  EXPECT_THAT(Ids(store), ::testing::UnorderedElementsAreArray(added));
}

class JobsListStateTest : public ::testing::Test {
 protected:
  // The name goes into the action, not into the request, so a test can let the two differ or leave
  // either out.
  Status Replace(std::string name, std::string_view request) {
    const appdoc::ReplaceJobsListQueryStateAction step = {.ViewModelName = std::move(name)};
    return state_.handleJobsListQueryAction(config_, {.ReplaceJobsListQueryState = step}, request);
  }
  void Switch(bool on) {
    state_.setJobsListMapFilterEnabled(
        {.SetJobsListMapFilter = appdoc::SetJobsListMapFilterAction{kOverviewJobsFilter, on}});
  }

  // One view model for each case: "a" has a query with a state, "b" a query without one, and
  // "plain" no query, so that its state cannot be replaced.
  const appdoc::Config config_ = *ParseJson<appdoc::Config>(R"({"viewModels": [
      {"name": "a", "query": {"state": {"text": "configured"}}},
      {"name": "b", "query": {}}, {"name": "plain"}]})");
  JobsListState state_;
};

TEST_F(JobsListStateTest, RefusesABadRequest) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "missing request body"},
      {"{", "invalid request: "},
      {R"({"state": {}})", "missing viewModelName"},
      {R"({"viewModelName": "a", "state": null})", "missing state"},
      {R"({"viewModelName": "x", "state": {}})", R"(unknown view model "x")"},
      {R"({"viewModelName": "plain", "state": {}})", R"(view model "plain" has no query config)"},
  };
  // The action's name is empty here, so the name has to come from the request.
  for (const auto& [request, failure] : cases) {
    EXPECT_THAT(Replace("", request), FailsWith(Sprint("replaceJobsListQueryState ", failure)));
  }
  // A refused request must leave nothing stored, even when its view model exists.
  for (const char* name : {"a", "x", "plain"}) EXPECT_FALSE(state_.jobsListQueryStateFor(name));
  // An action that does not ask for a replacement succeeds even with an empty request, because
  // that is looked at first.
  EXPECT_TRUE(state_.handleJobsListQueryAction(config_, {}, ""));
}

TEST_F(JobsListStateTest, AStoredQueryTakesThePlaceOfTheConfiguredOneUntilCleared) {
  const auto shown = [&] {
    appdoc::ViewModel view_model = *config_.GetViewModel("a");
    state_.applyStoredJobsListQueryState(view_model);
    return view_model.Query->State;
  };
  // The action says "a" and the request says "b": the state goes to "a". It replaces the
  // configured state as a whole, so "text" is gone and only "sort" is left.
  ASSERT_OK(Replace("a", R"({"viewModelName": "b", "state": {"sort": "distance"}})"));
  EXPECT_EQ(shown(), (ValueMap{{"sort", "distance"}}));
  EXPECT_FALSE(state_.jobsListQueryStateFor("b"));

  // Clearing the query has to drop this one too, since it may show the query that was just
  // cleared.
  state_.storePrimedJobsListViewModel("a", {}, 0);
  state_.clearStoredJobsListQueryState("a");
  EXPECT_EQ(shown(), (ValueMap{{"text", "configured"}}));
  EXPECT_FALSE(state_.consumePrimedJobsListViewModel("a", 0));
}

// A list built for the query that the user has replaced since must not answer for the new one.
TEST_F(JobsListStateTest, AReplacedQuerySpendsTheListBuiltForTheOldOne) {
  state_.storePrimedJobsListViewModel("a", {.Title = "for the old query"}, 0);
  state_.storePrimedJobsListViewModel("b", {.Title = "b"}, 0);
  ASSERT_OK(Replace("a", R"({"state": {"text": "1002"}})"));
  EXPECT_FALSE(state_.consumePrimedJobsListViewModel("a", 0));
  // Only the list of the replaced query is dropped; the one for "b" still answers.
  EXPECT_TRUE(state_.consumePrimedJobsListViewModel("b", 0));
}

TEST_F(JobsListStateTest, APrimedViewModelAnswersOnceWhileTheCachesStand) {
  state_.storePrimedJobsListViewModel("a", {.Title = "old"}, 3);
  // A second one under the same name takes the place of the first, and the first request spends
  // it.
  state_.storePrimedJobsListViewModel("a", {.Title = "new"}, 3);
  EXPECT_EQ(state_.consumePrimedJobsListViewModel("a", 3).value().Title, "new");
  EXPECT_FALSE(state_.consumePrimedJobsListViewModel("a", 3));

  // Built before the caches were emptied: spent, and not answered.
  state_.storePrimedJobsListViewModel("a", {.Title = "stale"}, 3);
  EXPECT_FALSE(state_.consumePrimedJobsListViewModel("a", 4));
  // The generation fits this time, but the refused request above has already taken the entry out.
  EXPECT_FALSE(state_.consumePrimedJobsListViewModel("a", 3));
}

TEST_F(JobsListStateTest, AMapFilterHoldsUnlessItIsSwitchedOff) {
  const auto visible = [&] { return state_.visibleJobsForMapFilter(kOverviewJobsFilter); };
  // Nothing has been stored yet, so the map is to show all jobs, although an unset switch counts
  // as on.
  EXPECT_FALSE(visible());
  // The second job has no global id, so it adds nothing to the set.
  state_.storeVisibleJobsForMapFilter(
      kOverviewJobsFilter,
      {std::make_shared<ColAttrs>(ColAttrs{.attributes = {{"_globalId", "1"}}}),
       std::make_shared<ColAttrs>()});
  EXPECT_THAT(visible(), Optional(ElementsAre("1")));
  // Switching off hides the stored set without deleting it, so switching on again brings back the
  // same "1".
  Switch(false);
  EXPECT_FALSE(visible());
  Switch(true);
  EXPECT_THAT(visible(), Optional(ElementsAre("1")));
  state_.storeVisibleJobIDsForMapFilter(kOverviewJobsFilter, {});
  // An empty set is an answer and means no jobs, unlike no set, which means all of them.
  EXPECT_THAT(visible(), Optional(ElementsAre()));
}

TEST(JobsListCaches, WhatWasReadBeforeAClearIsNotKept) {
  JobsListCaches caches;
  Memo<std::string>& titles = caches.jobSubtypeTitleCache;
  // Nothing is stored yet, but a miss still gives the generation, which has to be taken before the
  // data is read.
  const uint64_t before = titles.Find("job").generation;
  titles.Store("job", "Planting", before);
  EXPECT_EQ(titles.Find("job").value, "Planting");

  caches.clearJobsListCandidateCache();
  // The clear has raised the generation from 0 to 1, so a store that still carries 0 is ignored.
  titles.Store("job", "Planting", before);
  EXPECT_FALSE(titles.Find("job").value);
}

TEST(SessionSchedule, IsDueOncePerInterval) {
  const Time start = FakeClock::kDefaultStart;
  // Settings of 0 and -1 both fall back to an hour.
  for (const auto& [setting, interval] : {std::pair{90, 90s}, {0, 3600s}, {-1, 3600s}}) {
    SessionSchedule schedule(setting);
    EXPECT_TRUE(schedule.shouldCreateSessionFeature(start));
    // Elapsed time is rounded down to whole seconds: with 90, a call after 89.999 s counts as 89
    // and is refused. A refusal does not restart the interval, or the next call, 1 ms later, would
    // be refused too.
    EXPECT_FALSE(schedule.shouldCreateSessionFeature(start + interval - 1ms));
    EXPECT_TRUE(schedule.shouldCreateSessionFeature(start + interval));
    // The call before has moved the start of the interval to this same moment, so no time has
    // passed.
    EXPECT_FALSE(schedule.shouldCreateSessionFeature(start + interval));
  }
}

}  // namespace
}  // namespace ovra::appstate
