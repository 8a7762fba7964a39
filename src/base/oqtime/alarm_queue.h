// The pending alarms of one clock. Only implementations of Clock need this.

#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "base/oqtime/clock.h"

namespace ovra::oqtime {

// Times are readings of the clock's Monotonic(). The queue has no thread: whoever calls FireNext
// runs the callbacks, outside the queue's lock. Threads may share it. Create it with make_shared.
class AlarmQueue : public std::enable_shared_from_this<AlarmQueue> {
 public:
  // The time `delay` after `now`, never earlier and without overflow.
  static Duration DueTime(Duration now, Duration delay);

  Alarm Add(Duration due, std::function<void()> callback, AlarmKind kind);

  // See Alarm::Cancel.
  bool Cancel(uint64_t id);

  // Runs the earliest alarm if it is due at `now`, and tells whether there was one. `before` is
  // given its due time first.
  bool FireNext(Duration now, const std::function<void(Duration)>& before = {});

  // Blocks, in real time, until an alarm is due by the steady clock.
  void AwaitDue();

  // Blocks until `count` alarms are pending: of one kind, or of any.
  void AwaitPending(size_t count, std::optional<AlarmKind> kind);

  size_t Pending();

 private:
  struct Entry {
    Duration due;
    AlarmKind kind;
    std::function<void()> callback;
  };

  std::mutex mutex_;
  std::condition_variable added_;
  std::condition_variable fired_;
  uint64_t last_id_ = 0;
  std::map<uint64_t, Entry> pending_;
  std::set<std::pair<Duration, uint64_t>> by_due_time_;
  std::map<uint64_t, std::thread::id> running_;
  // The times that threads in AwaitDue() wait for (Duration::max() for none), and the number of
  // threads in AwaitPending(): whom an added alarm must wake.
  std::multiset<Duration> awaited_;
  size_t counting_ = 0;
};

}  // namespace ovra::oqtime
