/*
 * A permit is a pointer to the semaphore itself, and its deleter lowers the count and wakes one
 * waiter instead of freeing anything.
 */
#include "base/task/semaphore.h"

#include "base/task/event.h"

namespace ovra::task {

void Semaphore::Releaser::operator()(Semaphore* semaphore) const {
  std::lock_guard lock(semaphore->mutex_);
  --semaphore->in_use_;
  semaphore->released_.notify_one();
}

Semaphore::Permit Semaphore::Acquire() { return *Acquire(Context()); }

Result<Semaphore::Permit> Semaphore::Acquire(const Context& ctx) {
  // Checked before the slots, so that an ended context fails even when one is free.
  RETURN_IF_ERROR(ctx.Err());
  std::unique_lock lock(mutex_);
  RETURN_IF_ERROR(WaitUntil(ctx, lock, released_, [&] { return in_use_ < slots_; }));
  ++in_use_;
  return Permit(this);
}

Semaphore::Permit Semaphore::TryAcquire() {
  std::lock_guard lock(mutex_);
  if (in_use_ >= slots_) return nullptr;
  ++in_use_;
  return Permit(this);
}

int Semaphore::InUse() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

}  // namespace ovra::task
