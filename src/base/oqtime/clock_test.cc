#include <atomic>
#include <future>
#include <thread>

#include "base/oqtime/fake_clock.h"
#include "testing/check/check.h"

namespace ovra::oqtime {
namespace {

using ::testing::ElementsAre;

TEST(FakeClock, FiresAlarmsInOrderEachAtItsOwnTime) {
  FakeClock clock;
  std::vector<Duration> fired;
  const auto note = [&] { fired.push_back(clock.Since(FakeClock::kDefaultStart)); };
  const Alarm late = clock.AfterFunc(3s, note);
  const Alarm never = clock.AfterFunc(Duration::max(), note);
  Alarm cancelled = clock.AfterFunc(2s, note);
  Alarm early = clock.AfterFunc(1s, [&] {
    note();
    clock.AfterFunc(1500ms, note).Detach();
  });

  EXPECT_TRUE(cancelled.Cancel());
  clock.Advance(1min);
  EXPECT_THAT(fired, ElementsAre(1s, 2500ms, 3s));
  EXPECT_FALSE(early.Cancel());

  clock.Set(kEndOfTime);
  EXPECT_EQ(clock.Monotonic(), 1min);
  EXPECT_EQ(clock.PendingAlarms(), 1u);
}

TEST(SystemClock, AnEarlierAlarmOvertakesTheOneBeingWaitedFor) {
  const Alarm never = SystemClock().AfterFunc(Duration::max(), [] { ADD_FAILURE(); });
  for (int i = 0; i < 3; ++i) {
    std::promise<void> fired;
    const Alarm soon = SystemClock().AfterFunc(1ms, [&] { fired.set_value(); });
    fired.get_future().wait();
  }
}

TEST(SystemClock, CancellingWaitsForARunningCallback) {
  std::atomic<bool> started = false;
  bool finished = false;
  Alarm alarm = SystemClock().AfterFunc(0s, [&] {
    started = true;
    for (int i = 0; i < 100; ++i) std::this_thread::yield();
    finished = true;
  });
  while (!started) std::this_thread::yield();
  EXPECT_FALSE(alarm.Cancel());
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace ovra::oqtime
