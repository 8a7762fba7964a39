/*
 * Workers share one atomic index: the calling thread and its helpers each claim the next one until
 * `count` is reached, so a slow item holds up only its own worker. Failures gather behind a lock
 * and are joined once the helpers have finished. Meanwhile a separate thread may report progress
 * from a counter that the workers raise.
 */
#include "base/task/for_each.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "base/task/event.h"
#include "base/task/guarded.h"
#include "base/task/task.h"

namespace ovra::task {
namespace {

constinit std::atomic<int> host_limit = 0;

// Reports on a thread of its own for as long as it lives.
class ProgressReporter {
 public:
  ProgressReporter(const Context& ctx, const ForEachOptions& options, size_t total) {
    if (options.progressInterval <= Duration::zero() || !options.progressFunc) return;
    reporting_.Spawn([this, &ctx, &options, total, start = options.clock->Monotonic()] {
      const Clock& clock = *options.clock;
      for (bool last = false; !last;) {
        // The wait fails when the interval runs out, which means another round, and succeeds once
        // the destructor has set `stop_`, which makes this report the last.
        last = stop_.Wait(ctx.WithTimeout(options.progressInterval, clock)).has_value();
        if (ctx.Done()) return;
        options.progressFunc(finished_, total, clock.Monotonic() - start);
      }
    });
  }

  ~ProgressReporter() { stop_.Set(); }

  void CountFinished() { ++finished_; }

 private:
  std::atomic<size_t> finished_ = 0;
  Event stop_;
  // Declared last, so it is destroyed first and waits for the thread while the counter and the
  // event still exist.
  Group reporting_;
};

}  // namespace

int DefaultMaxWorkers() {
  if (const int limit = host_limit; limit > 0) return limit;
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int SetDefaultMaxWorkers(int n) {
  const int previous = DefaultMaxWorkers();
  if (n > 0) host_limit = n;
  return previous;
}

Status ForEachIndex(const Context& ctx, size_t count,
                    const std::function<Status(const Context&, size_t)>& fn,
                    const ForEachOptions& options) {
  if (count == 0) return {};
  const int limit = options.maxWorkers > 0 ? options.maxWorkers : DefaultMaxWorkers();

  ProgressReporter progress(ctx, options, count);
  Guarded<std::vector<Error>> errors;
  std::atomic<size_t> next = 0;
  const auto work = [&] {
    // Each worker claims one index past the end before it stops: with 3 items and two workers,
    // `next` ends at 5.
    for (size_t i = next++; i < count; i = next++) {
      Status status = ctx.Err();
      if (status) {
        status = fn(ctx, i);
        progress.CountFinished();
      }
      if (!status) errors.Lock()->push_back(status.error());
    }
  };

  // The calling thread is one of the workers.
  Group helpers;
  for (size_t i = 1; i < std::min(count, static_cast<size_t>(limit)); ++i) helpers.Spawn(work);
  work();
  helpers.Wait();
  return JoinErrors(errors.Exchange({}));
}

}  // namespace ovra::task
