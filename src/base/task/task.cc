#include "base/task/task.h"

#include <pthread.h>

#include <chrono>
#include <thread>
#include <utility>

#include "base/stacktrace/stacktrace.h"
#include "base/task/idle_workers.h"

namespace ovra::task {
namespace {

constexpr std::chrono::seconds kIdleTimeBeforeRetiring{20};

// A task goes straight to an idle thread or to a new one. There is no queue to get stuck in.
class Workers {
 public:
  static Workers& Instance() {
    static auto* const instance = new Workers;
    return *instance;
  }

  Workers() {
    // A child of fork() has none of the parent's threads, so none of them can take its tasks. The
    // lock is held across the fork so that the child's list is whole. Nothing that holds it forks
    // or waits for anything else, so a fork waits at most for the list to be read or changed.
    pthread_atfork([] { Instance().mutex_.lock(); }, [] { Instance().mutex_.unlock(); },
                   [] {
                     Workers& workers = Instance();
                     workers.idle_.clear();
                     workers.mutex_.unlock();
                   });
  }

  size_t IdleCount() {
    const std::lock_guard lock(mutex_);
    return idle_.size();
  }

  void Run(Task task) {
    if (HandToIdleWorker(task)) return;
    std::thread([this, task = std::move(task)]() mutable { Work(std::move(task)); }).detach();
  }

 private:
  struct IdleWorker {
    std::condition_variable assigned;
    Task task;
  };

  // Picks the thread that went idle last, so that the surplus of a burst stays idle and retires.
  bool HandToIdleWorker(Task& task) {
    std::lock_guard lock(mutex_);
    if (idle_.empty()) return false;
    idle_.back()->task = std::move(task);
    idle_.back()->assigned.notify_one();
    idle_.pop_back();
    return true;
  }

  void Work(Task task) {
    stacktrace::ReserveSignalStack();
    while (task) {
      std::exchange(task, nullptr)();
      task = AwaitTask();
    }
  }

  // Empty when it is time to retire.
  Task AwaitTask() {
    IdleWorker self;
    std::unique_lock lock(mutex_);
    idle_.push_back(&self);
    if (!self.assigned.wait_for(lock, kIdleTimeBeforeRetiring, [&] { return bool(self.task); })) {
      std::erase(idle_, &self);
    }
    return std::move(self.task);
  }

  std::mutex mutex_;
  std::vector<IdleWorker*> idle_;
};

}  // namespace

void Spawn(Task task) { Workers::Instance().Run(std::move(task)); }

size_t IdleWorkers() { return Workers::Instance().IdleCount(); }

void Group::Spawn(Task task) {
  // Counted after the start, which can fail; the lock keeps the task from finishing before that.
  std::lock_guard lock(mutex_);
  task::Spawn([this, task = std::move(task)]() mutable {
    std::exchange(task, nullptr)();
    std::lock_guard finishing(mutex_);
    if (--running_ == 0) idle_.notify_all();
  });
  ++running_;
}

void Group::Wait() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return running_ == 0; });
}

void ErrorGroup::Spawn(std::move_only_function<Status()> task) {
  group_.Spawn([this, task = std::move(task)]() mutable {
    const Status status = task();
    if (status) return;
    std::lock_guard lock(mutex_);
    errors_.push_back(status.error());
  });
}

Status ErrorGroup::Wait() {
  group_.Wait();
  std::lock_guard lock(mutex_);
  return JoinErrors(errors_);
}

Status ErrorGroup::WaitFirstError() {
  group_.Wait();
  std::lock_guard lock(mutex_);
  if (!errors_.empty()) return errors_.front();
  return {};
}

}  // namespace ovra::task
