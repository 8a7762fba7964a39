/*
 * Tests alarms on the fake clock, where time moves by command, and on the system clock, whose
 * thread really waits. Where a callback sets a promise, the promise is declared before the alarm:
 * the alarm is then destroyed first and waits for a running callback, so the promise outlives its
 * use.
 */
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
  // This fires at 1s and sets another alarm from there, due at 2.5s and so ahead of the one at 3s.
  Alarm early = clock.AfterFunc(1s, [&] {
    note();
    clock.AfterFunc(1500ms, note).Detach();
  });

  EXPECT_TRUE(cancelled.Cancel());
  clock.Advance(1min);
  EXPECT_THAT(fired, ElementsAre(1s, 2500ms, 3s));
  EXPECT_FALSE(early.Cancel());

  // Setting the wall clock does not move Monotonic(), and the alarm without end stays pending.
  clock.Set(kEndOfTime);
  EXPECT_EQ(clock.Monotonic(), 1min);
  EXPECT_EQ(clock.PendingAlarms(), 1u);
}

TEST(SystemClock, AnEarlierAlarmOvertakesTheOneBeingWaitedFor) {
  const Alarm never = SystemClock().AfterFunc(Duration::max(), [] { ADD_FAILURE(); });
  for (int i = 0; i < 3; ++i) {
    std::promise<void> fired;
    const Alarm soon = SystemClock().AfterFunc(1ms, [&] { fired.set_value(); });
    // If the new alarm did not wake the thread from its endless wait, this would hang.
    fired.get_future().wait();
  }
}

// The clock's thread sleeps until the alarm that it waits for, and one that is due later is left to
// it: it must still fire, after the earlier one or in place of one called off.
TEST(SystemClock, AnAlarmLaterThanTheOneBeingWaitedForFiresInItsTime) {
  for (const bool call_off_the_first : {false, true}) {
    SCOPED_TRACE(call_off_the_first);
    std::promise<void> first_fired;
    std::promise<void> second_fired;
    Alarm first = SystemClock().AfterFunc(20ms, [&] { first_fired.set_value(); });
    // Gives the clock's thread time to start waiting for the first alarm.
    std::this_thread::sleep_for(5ms);
    if (call_off_the_first) first.Cancel();
    const Alarm second = SystemClock().AfterFunc(40ms, [&] { second_fired.set_value(); });
    EXPECT_EQ(second_fired.get_future().wait_for(10s), std::future_status::ready);
    if (!call_off_the_first) {
      EXPECT_EQ(first_fired.get_future().wait_for(0s), std::future_status::ready);
    }
  }
}

TEST(SystemClock, CancellingWaitsForARunningCallback) {
  std::atomic<bool> started = false;
  bool finished = false;
  Alarm alarm = SystemClock().AfterFunc(0s, [&] {
    started = true;
    // The yields keep the callback busy while Cancel is called; if that did not wait, finished
    // could still be false.
    for (int i = 0; i < 100; ++i) std::this_thread::yield();
    finished = true;
  });
  while (!started) std::this_thread::yield();
  EXPECT_FALSE(alarm.Cancel());
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace ovra::oqtime
