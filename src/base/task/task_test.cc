/*
 * Tests tasks, groups, futures and ForEach. Events and a fake clock keep the timeout and progress
 * tests in step without real delays. One test forks, to see that a child starts threads of its own
 * instead of counting on its parent's idle ones.
 */
#include "base/task/task.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include "base/oqtime/fake_clock.h"
#include "base/task/for_each.h"
#include "base/task/future.h"
#include "base/task/guarded.h"
#include "base/task/idle_workers.h"
#include "testing/check/check.h"

namespace ovra::task {
namespace {

using ::testing::ElementsAre;

int Depth(int levels) {
  // Each level blocks its thread until the next has answered, so Depth(100) needs 100 task threads
  // at once.
  return levels == 0 ? 0 : 1 + Async([=] { return Depth(levels - 1); }).Get();
}

TEST(Task, TasksMayWaitForTasksWhateverTheDefaultLimit) {
  SetDefaultMaxWorkers(1);
  EXPECT_EQ(SetDefaultMaxWorkers(0), 1);
  EXPECT_EQ(Depth(100), 100);
}

TEST(Task, AGroupWaitsForNestedTasksAndTheirCaptures) {
  const auto captured = std::make_shared<std::atomic<int>>(0);
  Group group;
  for (int i = 0; i < 20; ++i) {
    // The outer task still counts as running while it adds the inner one, so the group cannot look
    // finished between the two.
    group.Spawn([&group, captured] { group.Spawn([captured] { ++*captured; }); });
  }
  group.Wait();
  EXPECT_EQ(*captured, 20);
  // A task's captures are destroyed before the group counts it as finished, so only the test's own
  // pointer is left.
  EXPECT_EQ(captured.use_count(), 1);
}

TEST(Task, AnErrorGroupKeepsEveryFailure) {
  ErrorGroup group;
  group.Spawn([] { return Status(); });
  EXPECT_OK(group.Wait());
  group.Spawn([]() -> Status { return Errorf("first"); });
  EXPECT_FALSE(group.Wait());
  group.Spawn([]() -> Status { return Errorf("second"); });
  // Waiting does not clear the failures, so the first one is answered again.
  EXPECT_EQ(group.Wait().error().text(), "first\nsecond");
  EXPECT_EQ(group.WaitFirstError().error().text(), "first");
}

TEST(Task, AForkedChildRunsItsTasksOnThreadsOfItsOwn) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the thread sanitizer does not start threads in a forked child";
#endif
#endif
  // Leaves a thread of this process idle, which the child does not have.
  Group warm_up;
  warm_up.Spawn([] {});
  // This may return before the thread has listed itself as idle, hence the loop that follows.
  warm_up.Wait();
  while (IdleWorkers() == 0) std::this_thread::yield();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);  // A lost task would leave the child waiting.
    std::atomic<bool> ran = false;
    Group group;
    group.Spawn([&] { ran = true; });
    group.Wait();
    // `_exit` skips the exit handlers and the buffered output that the child copied from its
    // parent.
    _exit(ran ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(Future, AWaiterCanGiveUpWhileTheTaskGoesOn) {
  FakeClock clock;
  Event release;
  const auto slow = Async([&] {
    release.Wait();
    return 7;
  });
  const auto impatient = Async([&] { return slow.WaitFor(5s, clock); });
  // If the clock moved before the wait had set its alarm, the alarm would count from the later
  // time and never go off.
  clock.AwaitAlarms(1);
  clock.Advance(5s);
  EXPECT_FALSE(impatient.Get());
  release.Set();
  EXPECT_TRUE(slow.WaitFor(5s, clock));
  EXPECT_EQ(slow.Get(), 7);
}

TEST(ForEach, RunsEveryItemOnExactlyAsManyThreadsAsItsLimit) {
  constexpr size_t kLimit = 3;
  std::vector<int> items(200);
  Guarded<std::set<std::thread::id>> threads;
  Event all_working;
  const auto visit = [&](const Context&, int& item) {
    threads.Lock()->insert(std::this_thread::get_id());
    if (threads.Lock()->size() == kLimit) all_working.Set();
    // Nobody gets past a first item until three different threads have come, so fewer would hang
    // here. The size checked at the end rules out more.
    all_working.Wait();
    ++item;
    return Status();
  };
  EXPECT_OK(ForEach(Context(), items, visit, WithMaxWorkers(kLimit)));
  EXPECT_THAT(items, ::testing::Each(1));
  EXPECT_EQ(threads.Load().size(), kLimit);
}

TEST(ForEach, JoinsTheFailuresAndOneCancellationPerItemLeft) {
  const CancelContext ctx;
  const auto visit = [&](const Context&, int item) -> Status {
    // Item 3 still runs to its end, so its own failure is kept. Items 4 and 5 are not visited and
    // add one cancellation each.
    if (item == 3) ctx.Cancel();
    if (item == 2) return {};
    return Errorf("item %d", item);
  };
  const Status status = ForEach(ctx, std::vector{1, 2, 3, 4, 5}, visit, WithMaxWorkers(1));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "item 1\nitem 3\ncontext canceled\ncontext canceled");
  EXPECT_TRUE(status.error().Is(kCanceled));
  // Without items the context is not even asked, so this succeeds although it has ended.
  EXPECT_OK(ForEach(ctx, std::vector<int>(), visit));
}

TEST(ForEach, ReportsProgressAtItsIntervalAndAtTheEnd) {
  FakeClock clock;
  std::vector<std::string> reports;
  Event reported;
  const auto report = [&](size_t finished, size_t total, Duration elapsed) {
    reports.push_back(Sprintf("%d/%d %v", finished, total, elapsed));
    reported.Set();
  };
  const auto visit = [&](const Context&, size_t i) {
    if (i == 0) return Status();
    // The item being visited is not counted yet: item 1 moves the clock to 1s, and the report sees
    // only item 0 finished. Item 2 does the same at 2s. The last report comes when the run ends,
    // with the clock still at 2s.
    clock.AwaitAlarms(1);
    clock.Advance(1s);
    return reported.Take(Context());
  };
  EXPECT_OK(ForEachIndex(
      Context(), 3, visit,
      {.maxWorkers = 1, .progressInterval = 1s, .progressFunc = report, .clock = &clock}));
  EXPECT_THAT(reports, ElementsAre("1/3 1s", "2/3 2s", "3/3 2s"));
}

}  // namespace
}  // namespace ovra::task
