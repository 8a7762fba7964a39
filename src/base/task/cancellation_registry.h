// Lets one thread cancel, by id, a request that another thread runs or is about to run.

#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/task/context.h"

namespace ovra::task {

// A cancel can overtake its request, since the host sends them on different threads. So an id that
// is not running is remembered for kPendingWindow, and a request that begins with it in that time
// starts out cancelled. Threads may share the registry, which must outlive its requests.
class CancellationRegistry {
 public:
  static constexpr Duration kPendingWindow = 60s;

  // A running request. Destroying it finishes the request and ends its context.
  class [[nodiscard]] Request {
   public:
    Request(Request&&) noexcept = default;
    Request& operator=(Request&&) = delete;
    ~Request();

    const Context& context() const { return context_; }

   private:
    friend class CancellationRegistry;
    Request() = default;

    CancellationRegistry* registry_ = nullptr;
    std::string id_;
    std::shared_ptr<CancelContext> cancel_;  // Null if nothing is registered.
    Context context_;
  };

  CancellationRegistry() : CancellationRegistry(SystemClock()) {}
  explicit CancellationRegistry(const Clock& clock) : clock_(clock) {}

  // Registers a request, and cancels an older one that still runs under the same id. A request with
  // an empty id cannot be cancelled.
  Request Begin(std::string_view id);

  // True if a running request was cancelled.
  bool Cancel(std::string_view id);

 private:
  struct Entry {
    std::shared_ptr<CancelContext> cancel;  // Null for a cancel that waits for its request.
    Duration pending_until{};               // On the monotonic clock.
  };

  void Finish(const Request& request);
  void pruneExpiredPendingCancelsLocked(Duration now);

  const Clock& clock_;
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> cancels_;
  // The waiting cancels by the end of their window, so that pruning looks only at those that have
  // ended. An id that was cancelled again, or whose request began, is skipped. Two cancels may
  // come in the other order than they read the clock, so an ended one can wait behind one that
  // has not.
  std::deque<std::pair<Duration, std::string>> pending_by_time_;
};

}  // namespace ovra::task
