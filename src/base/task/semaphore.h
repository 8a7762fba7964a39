// Limits how many threads do something at the same time.

#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/task/context.h"

namespace ovra::task {

// Threads may share it. It must outlive its permits.
class Semaphore {
  struct Releaser {
    void operator()(Semaphore* semaphore) const;
  };

 public:
  // One slot, given back when the permit is destroyed or reset. It may move to another thread.
  using Permit = std::unique_ptr<Semaphore, Releaser>;

  explicit Semaphore(int slots) : slots_(slots) {}

  [[nodiscard]] Permit Acquire();

  // Fails with the context's error if that has ended, or ends before a slot is free.
  Result<Permit> Acquire(const Context& ctx);

  // Null if no slot is free.
  [[nodiscard]] Permit TryAcquire();

  int InUse() const;

 private:
  const int slots_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  int in_use_ = 0;
};

}  // namespace ovra::task
