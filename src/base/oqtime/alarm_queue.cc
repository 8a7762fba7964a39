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
  added_.notify_all();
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
    added_.wait(lock, [&] { return !by_due_time_.empty(); });
    const std::chrono::steady_clock::time_point due(by_due_time_.begin()->first);
    if (added_.wait_until(lock, due) == std::cv_status::timeout) return;
  }
}

void AlarmQueue::AwaitPending(size_t count, std::optional<AlarmKind> kind) {
  const auto matches = [&](const auto& alarm) { return !kind || alarm.second.kind == *kind; };
  std::unique_lock lock(mutex_);
  added_.wait(lock, [&] {
    return std::cmp_greater_equal(std::ranges::count_if(pending_, matches), count);
  });
}

size_t AlarmQueue::Pending() {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

}  // namespace ovra::oqtime
