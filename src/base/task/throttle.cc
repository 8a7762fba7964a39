/*
 * Keeps the start of the last run twice: as monotonic time to measure the interval, and as wall
 * time to show to callers.
 */
#include "base/task/throttle.h"

namespace ovra::task {

bool Throttle::TriggerIfMoreThanSince(Duration d, const std::function<void()>& action) {
  std::lock_guard lock(mutex_);
  const Duration now = clock_.Monotonic();
  if (last_ && now - last_->monotonic < d) return false;
  // Recorded before the action runs, so an action that throws still uses up the interval.
  last_ = Trigger{.wall = clock_.Now(), .monotonic = now};
  action();
  return true;
}

void Throttle::Reset() {
  std::lock_guard lock(mutex_);
  last_.reset();
}

Time Throttle::LastTrigger() const {
  std::lock_guard lock(mutex_);
  return last_ ? last_->wall : oqtime::kZeroTime;
}

}  // namespace ovra::task
