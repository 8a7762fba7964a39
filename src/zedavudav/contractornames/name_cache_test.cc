/*
 * Exercises the cache with a fake clock and fetch functions that count calls or block on an event.
 * Time moves only when a test advances it, so lifetimes and the prefetch budget are checked
 * without real waiting. Where announcements are counted, the cache lives in an inner block: its
 * destruction waits for the background lookups, which makes the counts final afterwards.
 */
#include "zedavudav/contractornames/name_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/oqtime/fake_clock.h"
#include "base/task/event.h"
#include "testing/check/eventually.h"

namespace ovra::contractornames {
namespace {

TEST(ContractorNames, KeepsEachKindOfAnswerForItsTime) {
  FakeClock clock;
  int lookups = 0;
  contractorNameCache names(clock, [&](const std::string& org_num) -> Result<std::string> {
    ++lookups;
    if (org_num == "000000000") return Errorf("down");
    return org_num == "111111111" ? "Askdal" : "";
  });
  // Eight digits, ten digits, and nine characters with a letter: none may reach the fetch
  // function.
  for (const char* invalid : {"11111111", "1111111111", "11111111a"}) {
    EXPECT_EQ(names.name(invalid), "");
  }
  EXPECT_EQ(lookups, 0);

  for (const char* org_num : {"000000000", "111111111", "222222222"}) names.name(org_num);
  clock.Advance(59s);
  // At 59 s the failure is still kept, so the count stays at the three lookups made above.
  EXPECT_EQ(names.name("000000000"), "");
  EXPECT_EQ(lookups, 3);
  clock.Advance(1s);
  EXPECT_EQ(names.cached("000000000"), std::nullopt);
  EXPECT_EQ(names.cached("222222222"), "");
  // One minute has passed already, so this reaches the ten minutes after which "no name" expires.
  // The real name has no end.
  clock.Advance(9min);
  EXPECT_EQ(names.cached("222222222"), std::nullopt);
  EXPECT_EQ(names.cached("111111111"), "Askdal");
}

TEST(ContractorNames, OnlyNamesThatComeLateAreAnnounced) {
  FakeClock clock;
  task::Event answer;
  std::atomic<int> announced = 0;
  {
    contractorNameCache names(clock, [&](const std::string& org_num) -> Result<std::string> {
      // Only this number is answered at once, so the first prefetch ends within its budget and
      // announces nothing.
      if (org_num != "111111111") answer.Wait();
      return "Askdal";
    });
    const auto prefetch = [&](const std::vector<std::string>& org_nums) {
      names.prefetch({}, org_nums, [&] { ++announced; });
    };
    prefetch({"111111111", "111111111"});
    EXPECT_EQ(names.cached("111111111"), "Askdal");

    task::Group request;
    request.Spawn([&] { prefetch({"222222222", "333333333"}); });
    // The prefetch must have set its timeout before the clock moves; otherwise the budget would
    // start after the advance and never run out.
    clock.AwaitAlarms(1);
    clock.Advance(contractorNameCache::kPrefetchBudget);
    request.Wait();
    EXPECT_EQ(announced, 0);
    answer.Set();
  }
  // Two names came late, but they belong to one prefetch and give one announcement.
  EXPECT_EQ(announced, 1);
}

// A request that has gone does not wait, and whatever asks for a number while it is being looked
// up shares that lookup.
TEST(ContractorNames, LooksEachNumberUpOnceAndAtMostEightAtATime) {
  FakeClock clock;
  task::Event answer;
  std::mutex mutex;
  std::map<std::string, int> lookups;
  int running = 0;
  int most = 0;
  std::atomic<int> announced = 0;
  std::vector<std::string> first;
  std::vector<std::string> second;
  for (int i = 0; i < 10; ++i) {
    first.push_back(std::to_string(100'000'000 + i));
    second.push_back(std::to_string(200'000'000 + i));
  }
  first.push_back(first[0]);
  {
    contractorNameCache names(clock, [&](const std::string& org_num) -> Result<std::string> {
      {
        const std::lock_guard lock(mutex);
        ++lookups[org_num];
        most = std::max(most, ++running);
      }
      answer.Wait();
      const std::lock_guard lock(mutex);
      --running;
      return "Firma " + org_num;
    });
    // With a context that is cancelled beforehand, both prefetches leave their lookups to the
    // background.
    const CancelContext gone;
    gone.Cancel();
    names.prefetch(gone, first, [&] { ++announced; });
    names.prefetch(gone, second, nullptr);
    task::Group caller;
    caller.Spawn([&] { EXPECT_EQ(names.name(first[1]), "Firma " + first[1]); });
    // Two prefetches and a direct caller compete here, more than eight workers together, so it is
    // the shared slots that hold the number at eight.
    EXPECT_TRUE(Eventually([&] {
      const std::lock_guard lock(mutex);
      return running == 8;
    }));
    answer.Set();
    caller.Wait();
  }
  EXPECT_EQ(most, 8);
  // Ten numbers from each list. The repeated first[0] and the direct request for first[1] add no
  // lookups.
  EXPECT_EQ(lookups.size(), 20u);
  EXPECT_TRUE(std::ranges::all_of(lookups, [](const auto& asked) { return asked.second == 1; }));
  // The second prefetch finds names too, but has no callback to call.
  EXPECT_EQ(announced, 1);
}

}  // namespace
}  // namespace ovra::contractornames
