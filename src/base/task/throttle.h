// Runs an action at most once per interval.

#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "base/oqtime/clock.h"

namespace ovra::task {

// Threads may share it.
class Throttle {
 public:
  Throttle() : Throttle(SystemClock()) {}
  explicit Throttle(const Clock& clock) : clock_(clock) {}

  // Runs `action` and answers true, unless the last run began less than `d` ago. Other callers wait
  // while the action runs, so it must not use this throttle.
  bool TriggerIfMoreThanSince(Duration d, const std::function<void()>& action);

  // Lets the next trigger run.
  void Reset();

  // When the last run began: the zero time before the first, and after Reset.
  Time LastTrigger() const;

 private:
  struct Trigger {
    Time wall;
    Duration monotonic;
  };

  const Clock& clock_;
  mutable std::mutex mutex_;
  std::optional<Trigger> last_;
};

}  // namespace ovra::task
