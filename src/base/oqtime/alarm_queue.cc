#include "base/oqtime/alarm_queue.h"

#include <algorithm>

namespace ovra::oqtime {

Duration AlarmQueue::DueTime(Duration now, Duration delay) {
  return now + std::clamp(delay, Duration::zero(), Duration::max() - now);
}

Alarm AlarmQueue::Add(Duration due, std::function<void()> callback, AlarmKind kind) {
  std::lock_guard lock(mutex_);
  const uint64_t id = ++last_id_;
  pending_.emplace(id, Entry{due, kind, std::move(callback)});
  by_due_time_.emplace(due, id);
  // A thread that waits for an earlier time finds this alarm when it wakes then, so it is left to
  // sleep: an alarm set again and again, as for a kept connection, would wake it every time.
  if (counting_ > 0 || (!awaited_.empty() && due < *awaited_.rbegin())) added_.notify_all();
  return Alarm(shared_from_this(), id);
}

bool AlarmQueue::Cancel(uint64_t id) {
  decltype(pending_)::node_type cancelled;  // Its captures are destroyed outside the lock.
  std::unique_lock lock(mutex_);
  cancelled = pending_.extract(id);
  if (cancelled) {
    by_due_time_.erase({cancelled.mapped().due, id});
    return true;
  }
  fired_.wait(lock, [&] {
    const auto it = running_.find(id);
    return it == running_.end() || it->second == std::this_thread::get_id();
  });
  return false;
}

bool AlarmQueue::FireNext(Duration now, const std::function<void(Duration)>& before) {
  std::unique_lock lock(mutex_);
  if (by_due_time_.empty() || by_due_time_.begin()->first > now) return false;
  const auto [due, id] = by_due_time_.extract(by_due_time_.begin()).value();
  auto alarm = pending_.extract(id);
  running_.emplace(id, std::this_thread::get_id());
  lock.unlock();

  if (before) before(due);
  alarm.mapped().callback();
  alarm = {};

  lock.lock();
  running_.erase(id);
  fired_.notify_all();
  return true;
}

void AlarmQueue::AwaitDue() {
  std::unique_lock lock(mutex_);
  while (true) {
    // Until the earliest alarm, or without end while there is none; a sooner one wakes it.
    const Duration due = by_due_time_.empty() ? Duration::max() : by_due_time_.begin()->first;
    const auto awaiting = awaited_.insert(due);
    bool timed_out = false;
    if (due == Duration::max()) {
      added_.wait(lock);
    } else {
      const std::chrono::steady_clock::time_point until(due);
      timed_out = added_.wait_until(lock, until) == std::cv_status::timeout;
    }
    awaited_.erase(awaiting);
    if (timed_out) return;
  }
}

void AlarmQueue::AwaitPending(size_t count, std::optional<AlarmKind> kind) {
  const auto matches = [&](const auto& alarm) { return !kind || alarm.second.kind == *kind; };
  std::unique_lock lock(mutex_);
  ++counting_;
  added_.wait(lock, [&] {
    return std::cmp_greater_equal(std::ranges::count_if(pending_, matches), count);
  });
  --counting_;
}

size_t AlarmQueue::Pending() {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

}  // namespace ovra::oqtime
