/*
 * Checks the query language against one fixed text, then runs the index over an in-memory job
 * source whose texts, failures and timing each test controls. The index tests share a fixture
 * whose search helper waits until background work has ended, so what one search starts is settled
 * before the next looks. A hook that runs inside a read lets changes, resets and cancellations
 * land in the middle of a build.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

#include "base/task/event.h"
#include "base/task/guarded.h"
#include "base/task/task.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "zedavudav/search/query.h"
#include "zedavudav/search/search_index.h"

namespace ovra::jobsearch {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Query, Language) {
  const auto matches = [](const char* query) {
    return Query(query).matchesVozuVaroraJobSearchQuery(" bjørn sæther på ås");
  };
  // & binds tighter than |, so "gran&furu|ås" holds through "ås" alone, and ! covers one term, so
  // "!ås|på" holds through "på".
  for (const char* query : {"", "BJØRN", " SÆ & Å ", "gran|ås", "gran|", "ås&", "!", "! gran",
                            "gran&furu|ås", "!ås|på", R"(" på ")", R"("")"}) {
    EXPECT_TRUE(matches(query)) << query;
  }
  // Quotes keep spaces and operators literal: the text ends in "ås" with no space after it, so the
  // quoted "ås " fails. A bare ! excludes nothing, but ! before empty quotes does.
  for (const char* query :
       {"bjorn", "ås&gran", "!ås&på", R"("ås ")", R"(")", R"("!gran")", R"(!"")"}) {
    EXPECT_FALSE(matches(query)) << query;
  }
}

// Change it only while no build runs, or from `after_read`.
class FakeJobs final : public JobSource {
 public:
  // Not in sorted order, and it succeeds even when `broken` is set, so a failure comes from
  // Rows().
  Result<GlobalIds> AllJobs(const Context&) const override { return GlobalIds{"b", "a"}; }

  Result<svc::TableResponse> Rows(const Context&,
                                  std::span<const std::string> jobs) const override {
    if (broken) return Errorf("broken");
    svc::TableResponse table;
    for (const std::string& job : jobs) {
      svc::TableRow& row = *table.add_rows();
      row.mutable_jobid()->set_globalid(job);
      row.add_cells()->set_pretty(texts.at(job));
    }
    // The table is already filled here, so a change made by the hook is missing from what this
    // read returns.
    if (after_read) after_read();
    return table;
  }

  std::map<std::string, std::string> texts = {{"a", "Gran"}, {"b", "Gran"}};
  bool broken = false;
  std::function<void()> after_read;
};

class IndexTest : public ::testing::Test {
 protected:
  Result<GlobalIds> Search(const char* query, int64_t limit = 0) {
    auto found = index.SearchContext({}, jobs, query, {"b", "a"}, limit);
    // The search may have answered from old texts and left a rebuild running; waiting also makes
    // it legal to change the fake afterwards.
    EXPECT_TRUE(Eventually([&] { return !index.Status().building(); }));
    return found;
  }

  const std::shared_ptr<FakeJobs> jobs = std::make_shared<FakeJobs>();
  vozuVaroraJobSearchIndexType index;
};

TEST_F(IndexTest, AFailedFullBuildIsTriedAgain) {
  jobs->broken = true;
  EXPECT_THAT(Search("gran"), FailsWith("broken"));
  EXPECT_FALSE(index.Status().ready());
  jobs->broken = false;
  EXPECT_THAT(Search("gran").value(), ElementsAre("b", "a"));
  EXPECT_THAT(Search("gran", 1).value(), ElementsAre("b"));
}

TEST_F(IndexTest, AFailedRebuildKeepsAnsweringAndIsTriedAgain) {
  ASSERT_OK(Search(""));
  jobs->texts["a"] = "Furu";
  jobs->broken = true;
  index.markIndexedParentsDirty({"a"});
  // Starts the rebuild that fails; the next search shows that the old text of "a" survived it.
  ASSERT_OK(Search(""));
  EXPECT_THAT(Search("gran").value(), ElementsAre("b", "a"));
  jobs->broken = false;
  ASSERT_OK(Search(""));
  EXPECT_THAT(Search("furu").value(), ElementsAre("a"));
}

TEST_F(IndexTest, ATextThatWasReadBeforeAChangeIsNotCurrent) {
  jobs->after_read = [&] {
    jobs->texts["a"] = "Furu";
    index.markIndexedParentsDirty({"a"});
    index.removeParents({"b"});
  };
  ASSERT_OK(index.EnsureBuiltContext({}, *jobs));
  jobs->after_read = nullptr;
  // Keeps the rebuild that the next search starts from replacing the outdated text before it is
  // seen.
  jobs->broken = true;
  EXPECT_THAT(Search("gran").value(), ElementsAre("a"));
  EXPECT_THAT(Search("furu").value(), IsEmpty());
  jobs->broken = false;
  ASSERT_OK(Search(""));
  EXPECT_THAT(Search("furu").value(), ElementsAre("a"));
}

TEST_F(IndexTest, ASearchDoesNotFailBecauseTheRequestThatRanTheBuildHasGone) {
  const CancelContext gone;
  task::Event reading;
  task::Event release;
  bool first_read = true;
  jobs->after_read = [&] {
    // Only the first read blocks; the build that is run again passes straight through.
    if (!std::exchange(first_read, false)) return;
    reading.Set();
    release.Wait();
  };
  task::Group requests;
  requests.Spawn(
      [&] { EXPECT_THAT(index.EnsureBuiltContext(gone, *jobs), FailsWith("context canceled")); });
  reading.Wait();
  Result<GlobalIds> found;
  requests.Spawn([&] { found = index.SearchContext({}, jobs, "gran", {"b", "a"}); });
  // The search must be waiting on the first build before that is cancelled, or it could start
  // later and prove nothing.
  index.AwaitWaiters(1);
  gone.Cancel();
  release.Set();
  requests.Wait();
  ASSERT_OK(found);
  EXPECT_THAT(*found, ElementsAre("b", "a"));
  EXPECT_TRUE(index.Status().ready());
}

TEST_F(IndexTest, AResetForgetsEveryTextAndWhatABuildUnderWayMakes) {
  EXPECT_THAT(Search("gran").value(), ElementsAre("b", "a"));
  index.Reset();
  EXPECT_FALSE(index.Status().ready());
  jobs->texts = {{"a", "Furu"}, {"b", "Furu"}};

  // Another reset comes while a build reads the jobs of the login before.
  jobs->after_read = [&] {
    jobs->after_read = nullptr;
    index.Reset();
  };
  // The read returned "Furu" for both jobs, but the build began in the generation before the
  // reset, so none of it is stored.
  EXPECT_THAT(Search("furu").value(), IsEmpty());
  EXPECT_FALSE(index.Status().ready());
  EXPECT_THAT(Search("furu").value(), ElementsAre("b", "a"));
  EXPECT_THAT(Search("gran").value(), IsEmpty());
  EXPECT_TRUE(index.Status().ready());
}

}  // namespace
}  // namespace ovra::jobsearch
