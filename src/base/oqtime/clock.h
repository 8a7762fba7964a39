// The source of the current time and of alarms, injected so that no test has to wait.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/oqtime/time.h"

namespace ovra {
namespace oqtime {

class AlarmQueue;

// A scheduled callback, which is called off when its Alarm is destroyed or assigned to.
class [[nodiscard]] Alarm {
 public:
  Alarm() = default;
  Alarm(std::shared_ptr<AlarmQueue> queue, uint64_t id) : queue_(std::move(queue)), id_(id) {}
  Alarm(Alarm&&) noexcept = default;
  Alarm& operator=(Alarm&& other) noexcept;
  ~Alarm() { Cancel(); }

  // True if this kept the callback from running. If the callback is running on another thread,
  // waits for it to return, so do not call this under a lock that the callback takes.
  bool Cancel();

  // Lets the callback run although this object goes away.
  void Detach() { queue_.reset(); }

 private:
  std::shared_ptr<AlarmQueue> queue_;
  uint64_t id_ = 0;
};

// Why an alarm is set. Only a test's clock cares: it can skip sleeps, but must not skip timeouts.
enum class AlarmKind { kTimer, kSleep };

}  // namespace oqtime

// Code that needs the time takes a `const Clock&`, which must outlive it: SystemClock() in the
// library, a FakeClock in tests. Threads may share a clock. To sleep, see base/task/sleep.h.
class Clock {
 public:
  virtual ~Clock() = default;

  // The wall clock. It jumps when the machine's clock is set.
  virtual Time Now() const = 0;

  // The time since an arbitrary start. It never jumps, so measure intervals with it.
  virtual Duration Monotonic() const = 0;

  // Calls `callback` once, when `delay` has passed. All callbacks of a clock share one thread:
  // hand anything that may block to task::Spawn.
  oqtime::Alarm AfterFunc(Duration delay, std::function<void()> callback,
                          oqtime::AlarmKind kind = oqtime::AlarmKind::kTimer) const {
    return Schedule(delay, std::move(callback), kind);
  }

  Duration Since(Time t) const { return oqtime::Sub(Now(), t); }
  Duration Until(Time t) const { return oqtime::Sub(t, Now()); }

 private:
  virtual oqtime::Alarm Schedule(Duration delay, std::function<void()> callback,
                                 oqtime::AlarmKind kind) const = 0;
};

// The machine's clock. It is never destroyed.
const Clock& SystemClock();

namespace oqtime {

// The current time since 1970: in whole seconds, whole milliseconds, and seconds with a fraction.
int64_t Epoch(const Clock& clock = SystemClock());
int64_t EpochMs(const Clock& clock = SystemClock());
double EpochD(const Clock& clock = SystemClock());

}  // namespace oqtime
}  // namespace ovra
