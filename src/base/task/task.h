// Background tasks. Each runs at once on a thread of its own, so tasks may block and may wait for
// each other. Threads are reused, and retire when idle. An exception that leaves a task is a bug
// and ends the process.

#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "base/error/error.h"

namespace ovra::task {

using Task = std::move_only_function<void()>;

// Starts a task that nobody waits for. It must own everything that it captures.
void Spawn(Task task);

// Tasks that are waited for together, at the latest when the group is destroyed. They may refer to
// anything that outlives the group, so make a group that is a member the *last* member.
// Threads may share a group, and its tasks may add more.
class Group {
 public:
  Group() = default;
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
  ~Group() { Wait(); }

  void Spawn(Task task);

  // Returns when no task is left and all that they captured has been destroyed.
  void Wait();

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  size_t running_ = 0;
};

// A group whose tasks can fail. One failure does not stop the others.
class ErrorGroup {
 public:
  void Spawn(std::move_only_function<Status()> task);

  // Both wait for every task. They give all failures joined, in order of arrival, or the first.
  Status Wait();
  Status WaitFirstError();

 private:
  std::mutex mutex_;
  std::vector<Error> errors_;
  Group group_;
};

}  // namespace ovra::task
