/*
 * A flag under a mutex that threads can set, wait for and take. The waits that a context can end
 * go through WaitUntil, which waits for a condition or for the end of the context, whichever comes
 * first.
 */
#include "base/task/event.h"

namespace ovra::task {

void Event::Set() {
  std::lock_guard lock(mutex_);
  set_ = true;
  changed_.notify_all();  // Under the lock, because a waiter may destroy the event.
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

void Event::Wait() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return set_; });
}

Status Event::Wait(const Context& ctx) const {
  std::unique_lock lock(mutex_);
  return WaitUntil(ctx, lock, changed_, [&] { return set_; });
}

bool Event::WaitFor(Duration timeout, const Clock& clock) const {
  return IsSet() || Wait(Context().WithTimeout(timeout, clock)).has_value();
}

Status Event::Take(const Context& ctx) {
  // WaitUntil asks for the flag before the context, so without this an ended context could still
  // take the event.
  RETURN_IF_ERROR(ctx.Err());
  std::unique_lock lock(mutex_);
  RETURN_IF_ERROR(WaitUntil(ctx, lock, changed_, [&] { return set_; }));
  set_ = false;
  return {};
}

Status WaitUntil(const Context& ctx, std::unique_lock<std::mutex>& lock,
                 std::condition_variable& condition, const std::function<bool()>& ready) {
  std::mutex& mutex = *lock.mutex();
  // Asked again after each wait, because the mutex is let go in between and another thread may
  // have taken the event.
  while (!ready()) {
    RETURN_IF_ERROR(ctx.Err());
    // The wake-up takes the mutex, so it must be subscribed and withdrawn without it.
    lock.unlock();
    {
      const Context::Subscription wake_up = ctx.OnDone([&] {
        std::lock_guard waking(mutex);
        condition.notify_all();
      });
      // Declared after `wake_up` and so released before it, since withdrawing may wait for a
      // callback that needs this mutex.
      std::unique_lock waiting(mutex);
      condition.wait(waiting, [&] { return ready() || ctx.Done(); });
    }
    lock.lock();
  }
  return {};
}

}  // namespace ovra::task
