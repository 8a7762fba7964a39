/*
 * Tests the candidate list against an app fixture with stored jobs: how long a result is kept, how
 * job lists subtract from it, how a list's jobs are loaded, and what the cache key looks like. The
 * fixture class sets up two jobs for a contractor, and its helpers fetch candidates and write job
 * list entries. Since results are cached by key, the order of the calls within a test matters.
 */
#include "devadav/jobslist/candidates.h"

#include <gmock/gmock.h>

#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::jobslist {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStands;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

std::vector<std::string> Ids(const appstate::Rows& rows) {
  std::vector<std::string> ids;
  for (const appstate::Row& row : rows) {
    // Id and sub-collection together, as in "job-1/UMPPlantingGeom".
    ids.push_back(Sprintf("%v/%v", row->Attribute("_globalId"), row->subCollection));
  }
  return ids;
}

class CandidatesTest : public ::testing::Test {
 protected:
  CandidatesTest() {
    app.AddJob();
    app.Put(kJobs, "job-2",
            {{"_job_nrs", "1002 (Planting)"}, {"_workTeamOrgNumPL", fixture::kContractorOrgNum}});
  }

  // The view model name and the argument are fixed, so within a test the cache key varies with the
  // source, the limit and the state alone.
  Result<appstate::Rows> Candidates(const appdoc::DataSource& source, int64_t limit = 0,
                                    jobsListQueryState state = {}) {
    return jobsListBaseCandidates(app, "jobs", &source, state, "", limit,
                                  newJobsListWorkStatusFilter(state));
  }

  // The default field is the attribute that excludeCached will compare on the rows; an empty one
  // makes an entry that subtracts nothing.
  void List(std::string_view list, std::string global_id, std::string field = "_globalId") {
    ASSERT_OK(app.env().jobLists.addCacheAction(app.store(), list,
                                                {.Collection = kJobs,
                                                 .SubCollection = kStands,
                                                 .GlobalID = std::move(global_id),
                                                 .GlobalIdFieldName = std::move(field)}));
  }

  fixture::App app{{.user = fixture::kContractor}};
  const appdoc::DataSource jobs{.CollectionSuffix = "RAravadaded"};
};

TEST_F(CandidatesTest, KeptUntilTheCachesAreCleared) {
  EXPECT_THAT(Ids(Candidates(jobs).value()),
              UnorderedElementsAre("job-1/UMPPlantingGeom", "job-2/UMPPlantingGeom"));
  app.Put(kJobs, "job-3", {{"_workTeamOrgNumPL", fixture::kContractorOrgNum}});
  // The new job is stored, but the request is the same as before, so the two cached rows come
  // back.
  EXPECT_EQ(Candidates(jobs)->size(), 2);
  // Another key. Under a limit the organisation's statuses count, and these jobs have none.
  EXPECT_THAT(Candidates(jobs, kPickerVisibleLimit).value(), IsEmpty());
  appdoc::DataSource unfiltered = jobs;
  unfiltered.SkipJobStatusFilter = true;
  // Skipping the status filter changes the key as well as the steps, so this is a fresh fetch and
  // it sees job-3.
  EXPECT_EQ(Candidates(unfiltered, kPickerVisibleLimit)->size(), 3);
  app.env().jobsListCaches.clearJobsListCandidateCache();
  // The same request as the first one, now fetched again because its entry was cleared.
  EXPECT_EQ(Candidates(jobs)->size(), 3);

  // A search narrows the fetch; its text is part of the key.
  EXPECT_THAT(Ids(Candidates(jobs, 0, {.text = "1002"}).value()),
              ElementsAre("job-2/UMPPlantingGeom"));
  // Without a data source the call succeeds instead of reporting an error.
  EXPECT_THAT(jobsListBaseCandidates(app, "jobs", nullptr, {}, "", 0, {}),
              ::testing::Property(&Result<appstate::Rows>::has_value, true));
}

TEST_F(CandidatesTest, JobListsSubtract) {
  List(appstate::kActivatedJobs, kJobId);
  List(appstate::kActivatedJobs, "job-2", "");  // Without a field it subtracts nothing.
  appdoc::DataSource source = jobs;
  source.CacheActionCacheKey = appstate::kActivatedJobs;
  // Naming the list is not enough; SubtractCachedKeys must be set too. The flag changes the key,
  // so the next call does not get this cached result.
  EXPECT_EQ(Candidates(source)->size(), 2);  // Not asked to subtract.
  source.SubtractCachedKeys = true;
  EXPECT_THAT(Ids(Candidates(source).value()), ElementsAre("job-2/UMPPlantingGeom"));

  // A list that was never written reads as empty and not as an error, so job-1 alone is still
  // subtracted.
  source.SubtractCachedActionCacheKeys = {"never-written"};
  EXPECT_THAT(Ids(Candidates(source).value()), ElementsAre("job-2/UMPPlantingGeom"));
}

TEST_F(CandidatesTest, TheJobsOfAList) {
  List(appstate::kActivatedJobs, kJobId);
  // No such job is stored, so loading it fails while the list itself reads well.
  List(appstate::kActivatedJobs, "gone");
  // Must exist before the call whose log lines it is to catch.
  const fixture::LogCapture log;
  EXPECT_THAT(Ids(keyValuesForActivatedOrders(app, appstate::kActivatedJobs).value()),
              ElementsAre("job-1/UMPPlantingGeom"));
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Unable to load gone: "));
  // The job that cannot be loaded is left out here as well, since appendCachedJobs loads the list
  // the same way.
  EXPECT_THAT(Ids(appendCachedJobs(app, {}, appstate::kActivatedJobs).value()),
              ElementsAre("job-1/UMPPlantingGeom"));
  EXPECT_THAT(keyValuesForActivatedOrders(app, appstate::kCompletedJobs),
              ::testing::Property(&Result<appstate::Rows>::has_value, true));

  appdoc::ViewModel picker{.Mode = "addNewJobPicker"};
  const jobsListStatusContext context = newJobsListStatusContext(app, &picker);
  ASSERT_TRUE(context.activated && context.completed);
  // Both entries are members, for the keys come from the list and no job is loaded. They stand in
  // sorted order, "gone" before "job-1", though they were added the other way round.
  EXPECT_THAT(*context.activated, ElementsAre("UMRAravadaded|UMPPlantingGeom|gone",
                                              "UMRAravadaded|UMPPlantingGeom|job-1"));
  EXPECT_THAT(*context.completed, IsEmpty());
  appdoc::ViewModel list{.Mode = "jobs"};
  // Outside the picker mode the sets stay unset.
  EXPECT_FALSE(newJobsListStatusContext(app, &list).activated);
}

TEST(CandidateKey, SetsSortedAndEmptyOnesLeftOut) {
  const appdoc::DataSource source{.CollectionSuffix = "RAravadaded"};
  jobsListWorkStatusFilter filter{.include = {{"Started", true}, {"Paused", true}, {"X", false}},
                                  .includeOnly = true};
  // The fetch text is trimmed, "Paused" sorts before "Started", and "X" is gone because it maps to
  // false. The empty argument and the flags that are false do not appear at all.
  EXPECT_EQ(jobsListCandidateCacheStorageKey("jobs", &source, " a ", "", 50, filter),
            R"({"viewModelName":"jobs","collectionSuffix":"RAravadaded","fetchText":"a",)"
            R"("visibleLimit":50,"includedWorkStatuses":["Paused","Started"],)"
            R"("useStatusIncludeOnly":true})");
  EXPECT_EQ(jobsListCandidateCacheStorageKey("jobs", nullptr, "", "", 0, filter), "");
}

}  // namespace
}  // namespace ovra::jobslist
