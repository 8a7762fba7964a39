#include "base/task/rw_lock.h"

#include <utility>

namespace ovra::task {

void RwLock::lock() {
  std::unique_lock lock(mutex_);
  ++writers_;
  free_.wait(lock, [&] { return !writing_ && readers_ == 0; });
  writing_ = true;
}

bool RwLock::try_lock() {
  std::lock_guard lock(mutex_);
  if (writers_ > 0 || readers_ > 0) return false;
  ++writers_;
  writing_ = true;
  return true;
}

void RwLock::unlock() {
  std::lock_guard lock(mutex_);
  writing_ = false;
  --writers_;
  ++finished_writes_;
  // The readers that waited hold the lock from this moment, so no writer slips in before they wake.
  readers_ = std::exchange(waiting_readers_, 0);
  if (readers_ > 0) {
    readers_admitted_.notify_all();
  } else {
    free_.notify_one();
  }
}

void RwLock::lock_shared() {
  std::unique_lock lock(mutex_);
  if (writers_ == 0) {
    ++readers_;
    return;
  }
  ++waiting_readers_;
  readers_admitted_.wait(lock, [&, seen = finished_writes_] { return finished_writes_ != seen; });
}

bool RwLock::try_lock_shared() {
  std::lock_guard lock(mutex_);
  if (writers_ > 0) return false;
  ++readers_;
  return true;
}

void RwLock::unlock_shared() {
  std::lock_guard lock(mutex_);
  if (--readers_ == 0) free_.notify_one();
}

}  // namespace ovra::task
