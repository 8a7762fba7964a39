// A read-write lock that prefers writers.

#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

namespace ovra::task {

// Use it through std::shared_lock and std::unique_lock. Once a writer waits, new readers wait
// behind it, so a stream of readers cannot starve it (as it can with std::shared_mutex). The
// readers that waited go before the next writer, so writers cannot starve them either. While no
// writer waits or writes, readers come and go without taking a lock, so that they do not queue
// for one another.
//
// It is not reentrant: a thread that takes the read lock twice deadlocks if a writer comes between.
class RwLock {
 public:
  void lock();
  bool try_lock();
  void unlock();

  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  // Counts a reader, unless a writer waits or writes.
  bool EnterWithoutWriter();

  std::mutex mutex_;
  std::condition_variable readers_admitted_;
  std::condition_variable free_;
  // Readers that hold the lock, and for a moment those that are about to find a writer and step
  // back behind it.
  std::atomic<int> readers_ = 0;
  std::atomic<int> writers_ = 0;  // Waiting or writing. Changed under `mutex_`.
  int waiting_readers_ = 0;
  bool writing_ = false;
  uint64_t finished_writes_ = 0;
};

}  // namespace ovra::task
