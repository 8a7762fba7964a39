// A clock for tests, which moves only when told to.

#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "base/oqtime/clock.h"

namespace ovra {

// There are two ways to get code through its sleeps:
//
//   clock.SkipSleeps();                    // Every sleep ends at once and moves the clock.
//   client.FetchWithRetries();
//   EXPECT_THAT(clock.Sleeps(), ElementsAre(1s, 2s));
//
//   loop.Start();                          // Or step another thread, sleep by sleep.
//   clock.AwaitSleepers(1);
//   clock.Advance(10s);
//
// Threads may share it.
class FakeClock final : public Clock {
 public:
  // Friday 2024-05-17 12:00:00 UTC.
  static constexpr Time kDefaultStart{1'715'947'200s};

  explicit FakeClock(Time start = kDefaultStart);
  ~FakeClock() override;

  Time Now() const override;
  Duration Monotonic() const override;

  // Lets `d` pass. The alarms that fall due run on this thread, in order, each at its own time.
  void Advance(Duration d);

  // Sets the wall clock, as a user might. No time passes and no alarm fires.
  void Set(Time now);

  // From now on, a sleep advances the clock by its length instead of blocking.
  void SkipSleeps(bool skip = true);

  // Block until at least `count` sleeps are under way, or `count` alarms of any kind (sleeps,
  // timeouts, timers) are pending.
  void AwaitSleepers(size_t count) const;
  void AwaitAlarms(size_t count) const;

  size_t PendingAlarms() const;

  // The length of every sleep begun so far, in order.
  std::vector<Duration> Sleeps() const;

 private:
  struct State;

  oqtime::Alarm Schedule(Duration delay, std::function<void()> callback,
                         oqtime::AlarmKind kind) const override;

  const std::unique_ptr<State> state_;
};

}  // namespace ovra
