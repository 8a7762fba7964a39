/*
 * Checks the cache with int values, whose size is sizeof(int), on a clock that expires entries
 * only when a test advances it. Both callbacks write to one list in the fixture, so a test can
 * tell what was removed, in which order and why, or that nothing was reported.
 */
#include "base/memorycache/cache.h"

#include "base/oqtime/fake_clock.h"
#include "testing/check/check.h"

namespace ovra::memorycache {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MemoryCache : public ::testing::Test {
 protected:
  // A cache that notes its removals, filled with a=1, b=2 and c=3.
  std::unique_ptr<Cache<int>> Filled(Option<int> option = {}) {
    // Replaces callbacks that the caller put in the option. They capture the fixture, which
    // outlives a cache held by a test.
    option.OnRemove = [this](const auto& key, int value) { Note(key, value); };
    option.OnRemoveWithReason = [this](const auto& key, auto reason) { Note(key, reason); };
    auto cache = std::make_unique<Cache<int>>(std::move(option), clock_);
    for (int value = 0; const char* key : {"a", "b", "c"}) EXPECT_OK(cache->Set(key, ++value));
    return cache;
  }

  void Note(const std::string& key, const auto& what) {
    removals_.push_back(Sprintf("%s: %v", key, what));
  }

  FakeClock clock_;
  std::vector<std::string> removals_;
};

TEST_F(MemoryCache, EvictsTheOldestAtEitherLimit) {
  EXPECT_THAT(Filled({.MaxEntriesKey = 2})->Keys(), ElementsAre("b", "c"));
  // The third value would need 3 * sizeof(int), one more than the window has, so "a" goes.
  // Destroying the two caches adds nothing to the list.
  EXPECT_THAT(Filled({.MaxEntriesInWindow = 2 * sizeof(int)})->Keys(), ElementsAre("b", "c"));
  EXPECT_THAT(removals_, ElementsAre("a: Too many keys invoked", "a: Windows too large"));
}

TEST_F(MemoryCache, SettingAgainRenewsAnEntryWithoutEvicting) {
  const auto cache = Filled({.MaxEntriesKey = 3});
  // Set takes the old entry out before it looks at the limits, so two keys remain and the third
  // fits.
  ASSERT_OK(cache->Set("a", 10));
  EXPECT_THAT(cache->Keys(), ElementsAre("b", "c", "a"));
  EXPECT_EQ(cache->Get("a").value(), 10);
  EXPECT_EQ(cache->Size(), 3 * sizeof(int));
  EXPECT_THAT(removals_, IsEmpty());
}

TEST_F(MemoryCache, RemoveReportsTheEntryAndTruncateDoesNot) {
  const auto cache = Filled();
  ASSERT_OK(cache->Remove("b"));
  EXPECT_THAT(cache->Remove("b"), FailsWith("key b is not found"));
  EXPECT_THAT(cache->Keys(), ElementsAre("a", "c"));
  cache->Truncate();
  EXPECT_EQ(cache->Len(), 0u);
  EXPECT_THAT(cache->Get("a"), FailsWith("key a is not found"));
  EXPECT_THAT(removals_, ElementsAre("b: 2"));
}

TEST_F(MemoryCache, EntriesExpireButNoTimerOutlivesTheCache) {
  auto cache = Filled();
  ASSERT_OK(cache->Set("a", 4, 10ms));
  ASSERT_OK(cache->Set("b", 5, 20ms));
  clock_.Advance(10ms);
  EXPECT_THAT(cache->Keys(), ElementsAre("c", "b"));
  // The timer of "b" has 10ms left. The destructor must call it off, or the next advance would run
  // it on a destroyed cache.
  cache.reset();
  clock_.Advance(10ms);
  EXPECT_THAT(removals_, ElementsAre("a: 4"));
}

TEST_F(MemoryCache, ATimerRemovesOnlyTheValueThatItWasSetWith) {
  const auto cache = Filled();
  ASSERT_OK(cache->Set("a", 4, 10ms));
  ASSERT_OK(cache->Remove("a"));
  ASSERT_OK(cache->Set("a", 5));
  ASSERT_OK(cache->Set("b", 6, 10ms));
  clock_.Advance(5ms);
  ASSERT_OK(cache->Set("b", 7, 20ms));
  // At 10ms the first timers of both keys are due. They find "a" without a timer and "b" with a
  // newer one, and leave both alone. The newer one was set at 5ms for 20ms, so it fires at 25ms.
  clock_.Advance(5ms);
  EXPECT_EQ(cache->Get("a").value_or(0), 5);
  EXPECT_EQ(cache->Get("b").value_or(0), 7);
  clock_.Advance(15ms);
  EXPECT_THAT(cache->Keys(), ElementsAre("c", "a"));
  EXPECT_THAT(removals_, ElementsAre("a: 4", "b: 7"));
}

TEST_F(MemoryCache, RefusesAValueThatCanNeverFit) {
  EXPECT_THAT(Cache<int>({.MaxEntrySize = 1}).Set("a", 1), FailsWith("Entry value too large"));
  // Without the check up front, Set would look for an entry to evict in an empty queue.
  EXPECT_THAT(Cache<int>({.MaxEntriesInWindow = 1}).Set("a", 1), FailsWith("too large"));
}

}  // namespace
}  // namespace ovra::memorycache
