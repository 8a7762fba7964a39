/*
 * Keeps one map in which an id leads either to the context of a running request or to a cancel
 * that came first and waits. Begin puts its context into the entry, and Cancel or the request's
 * destructor takes it out again. The map and the queue of waiting cancels are touched only under
 * the mutex.
 */
#include "base/task/cancellation_registry.h"

#include <utility>

#include "base/log/log.h"

namespace ovra::task {

// A request that was moved from has a null `cancel_`, so only its last holder finishes it.
CancellationRegistry::Request::~Request() {
  if (cancel_) registry_->Finish(*this);
}

CancellationRegistry::Request CancellationRegistry::Begin(std::string_view id) {
  Request request;
  if (id.empty()) return request;
  request.registry_ = this;
  request.id_ = id;
  request.cancel_ = std::make_shared<CancelContext>();
  request.context_ = *request.cancel_;

  const Duration now = clock_.Monotonic();
  std::shared_ptr<CancelContext> replaced;
  {
    std::lock_guard lock(mutex_);
    pruneExpiredPendingCancelsLocked(now);
    const auto [it, unknown] = cancels_.try_emplace(request.id_);
    replaced = std::exchange(it->second.cancel, request.cancel_);
    // Pruning stops at the first cancel that still waits, and one behind it may have ended.
    if (!unknown && !replaced && now < it->second.pending_until) request.cancel_->Cancel();
  }
  if (replaced) {
    log::Debugf("native bridge request begin id=%s replacing existing request", id);
    // Outside the lock, because this runs the callbacks of the older request, which may use the
    // registry.
    replaced->Cancel();
  }
  log::Debugf("native bridge request begin id=%s", id);
  return request;
}

void CancellationRegistry::Finish(const Request& request) {
  {
    std::lock_guard lock(mutex_);
    const auto it = cancels_.find(request.id_);
    // A request that was replaced finds the newer one's context here and must leave that entry
    // alone.
    if (it != cancels_.end() && it->second.cancel == request.cancel_) cancels_.erase(it);
  }
  request.cancel_->Cancel();
  log::Debugf("native bridge request finish id=%s", request.id_);
}

bool CancellationRegistry::Cancel(std::string_view id) {
  if (id.empty()) return false;

  const Duration now = clock_.Monotonic();
  std::shared_ptr<CancelContext> running;
  {
    std::lock_guard lock(mutex_);
    pruneExpiredPendingCancelsLocked(now);
    const auto it = cancels_.try_emplace(std::string(id)).first;
    running = it->second.cancel;
    if (running) {
      cancels_.erase(it);
    } else {
      it->second.pending_until = now + kPendingWindow;
      pending_by_time_.emplace_back(it->second.pending_until, it->first);
    }
  }
  const bool found = running != nullptr;
  if (found) running->Cancel();
  log::Debugf("native bridge request cancel id=%s found=%t", id, found);
  return found;
}

void CancellationRegistry::pruneExpiredPendingCancelsLocked(Duration now) {
  while (!pending_by_time_.empty() && pending_by_time_.front().first <= now) {
    const auto& [until, id] = pending_by_time_.front();
    const auto it = cancels_.find(id);
    // An id cancelled at 0s and again at 1s is queued for 60s and for 61s. Its entry says 61s, so
    // the first of the two is dropped without erasing it.
    if (it != cancels_.end() && !it->second.cancel && it->second.pending_until == until) {
      cancels_.erase(it);
    }
    pending_by_time_.pop_front();
  }
}

}  // namespace ovra::task
