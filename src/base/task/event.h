// Waiting for something to happen on another thread, with cancellation and timeouts.

#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "base/task/context.h"

namespace ovra::task {

// A flag that threads can wait for. It stays set until it is reset or taken. Threads may share it,
// and a waiter may destroy it as soon as its wait has returned.
class Event {
 public:
  void Set();
  void Reset();
  bool IsSet() const;

  void Wait() const;

  // Fails with the context's error if that ends while the event is not set.
  Status Wait(const Context& ctx) const;

  // False if `timeout` passes first.
  bool WaitFor(Duration timeout, const Clock& clock = SystemClock()) const;

  // Waits, then resets the event in the same step. This makes it a loop's wake-up signal: any
  // number of Set calls while the loop is busy give it one more round. An ended context always
  // fails it.
  Status Take(const Context& ctx);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
};

// Waits on `condition` until `ready` holds, or fails with the context's error if that ends first.
// `lock` is held on entry, while `ready` runs and on return. It is the building block for anything
// else that must wait cancellably.
Status WaitUntil(const Context& ctx, std::unique_lock<std::mutex>& lock,
                 std::condition_variable& condition, const std::function<bool()>& ready);

}  // namespace ovra::task
