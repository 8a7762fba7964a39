#include "base/task/rw_lock.h"

#include <utility>

namespace ovra::task {

// A reader counts itself first and then looks for a writer, and a writer does the opposite, so
// that at least one of them sees the other. All of it is sequentially consistent for that reason.
bool RwLock::EnterWithoutWriter() {
  if (writers_ > 0) return false;
  ++readers_;
  if (writers_ == 0) return true;
  unlock_shared();  // A writer came in between, and goes first.
  return false;
}

void RwLock::lock() {
  std::unique_lock lock(mutex_);
  ++writers_;
  free_.wait(lock, [&] { return !writing_ && readers_ == 0; });
  writing_ = true;
}

bool RwLock::try_lock() {
  std::lock_guard lock(mutex_);
  if (writers_ > 0) return false;
  ++writers_;
  if (readers_ > 0) {
    --writers_;
    return false;
  }
  writing_ = true;
  return true;
}

void RwLock::unlock() {
  std::lock_guard lock(mutex_);
  writing_ = false;
  // The readers that waited hold the lock from this moment, so no writer slips in before they wake.
  const int admitted = std::exchange(waiting_readers_, 0);
  readers_ += admitted;
  --writers_;
  ++finished_writes_;
  if (admitted > 0) {
    readers_admitted_.notify_all();
  } else {
    free_.notify_one();
  }
}

void RwLock::lock_shared() {
  if (EnterWithoutWriter()) return;
  std::unique_lock lock(mutex_);
  if (writers_ == 0) {
    ++readers_;
    return;
  }
  ++waiting_readers_;
  readers_admitted_.wait(lock, [&, seen = finished_writes_] { return finished_writes_ != seen; });
}

bool RwLock::try_lock_shared() { return EnterWithoutWriter(); }

// A writer that waits for the readers has looked at their count under the lock, so it is woken
// under the lock too.
void RwLock::unlock_shared() {
  if (--readers_ == 0 && writers_ > 0) {
    const std::lock_guard lock(mutex_);
    free_.notify_one();
  }
}

}  // namespace ovra::task
