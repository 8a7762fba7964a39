/*
 * Contexts that can end have a State, which holds the reason for the end and the callbacks that
 * wait for it. A child subscribes to its parent, so an end passes down the tree as callbacks on
 * the ending thread; a timeout is an alarm that calls the same End. The child's state keeps the
 * parent's alive and the parent's callback keeps the child's, a circle that the child's
 * Subscription breaks when it is destroyed.
 */
#include "base/task/context.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace ovra {

class Context::State {
 public:
  // Null while the context is live. It asks the parent too, so that nobody who has seen a parent
  // end finds its child still live.
  const Sentinel* Reason() const {
    if (const Sentinel* reason = reason_.load()) return reason;
    return parent ? parent->Reason() : nullptr;
  }

  void End(const Sentinel& reason) {
    std::unique_lock lock(mutex_);
    if (reason_.load() != nullptr) return;
    // The parent may have expired before this cancel arrives. Reason() has been reporting
    // kDeadlineExceeded since then, and the stored reason must not differ from it.
    const Sentinel* inherited = Reason();
    reason_.store(inherited != nullptr ? inherited : &reason);
    ending_thread_ = std::this_thread::get_id();
    while (!callbacks_.empty()) {
      // Taken out one at a time, so that a callback can still withdraw those behind it, and run
      // unlocked, so that it can use this context.
      auto callback = callbacks_.extract(callbacks_.begin());
      running_ = callback.key();
      lock.unlock();
      callback.mapped()();
      // Drops the captures before `running_` is cleared, so that they are gone when Unsubscribe
      // stops waiting.
      callback = {};
      lock.lock();
      running_ = 0;
      callback_returned_.notify_all();
    }
  }

  // Takes `callback` and answers its id, or leaves it and answers 0 if the context has ended.
  uint64_t Subscribe(std::function<void()>& callback) {
    std::lock_guard lock(mutex_);
    // End stores its reason under the same mutex, so a callback is either in the map before End
    // empties it or refused here.
    if (Reason() != nullptr) return 0;
    callbacks_.emplace(++last_id_, std::move(callback));
    return last_id_;
  }

  void Unsubscribe(uint64_t id) {
    decltype(callbacks_)::node_type withdrawn;  // Its captures are destroyed outside the lock.
    std::unique_lock lock(mutex_);
    withdrawn = callbacks_.extract(id);
    // A callback that destroys its own subscription would wait for itself, hence the exception for
    // the ending thread.
    callback_returned_.wait(
        lock, [&] { return running_ != id || ending_thread_ == std::this_thread::get_id(); });
  }

  // Both are set before the state is shared.
  std::shared_ptr<const State> parent;
  std::optional<Time> deadline;

 private:
  std::atomic<const Sentinel*> reason_ = nullptr;
  std::mutex mutex_;
  std::condition_variable callback_returned_;
  std::map<uint64_t, std::function<void()>> callbacks_;
  uint64_t last_id_ = 0;
  uint64_t running_ = 0;
  std::thread::id ending_thread_;
};

CancelContext Context::WithCancel() const {
  CancelContext child;
  child.span_ = span_;
  child.state_->parent = state_;
  child.state_->deadline = Deadline();
  // End prefers the parent's reason to kCanceled, so a parent's expiry reaches the child as
  // kDeadlineExceeded.
  child.parent_ = OnDone([state = child.state_] { state->End(kCanceled); });
  return child;
}

CancelContext Context::WithTimeout(Duration timeout, const Clock& clock) const {
  CancelContext child = WithCancel();
  child.state_->deadline =
      std::min(Deadline().value_or(oqtime::kEndOfTime), oqtime::Add(clock.Now(), timeout));
  const auto expire = [state = child.state_] { state->End(kDeadlineExceeded); };
  if (timeout <= Duration::zero()) {
    expire();
  } else {
    child.deadline_ = clock.AfterFunc(timeout, expire);
  }
  return child;
}

CancelContext Context::WithDeadline(Time deadline, const Clock& clock) const {
  return WithTimeout(clock.Until(deadline), clock);
}

Context Context::WithSpan(std::shared_ptr<trace::Span> span) const {
  Context traced = *this;
  traced.span_ = std::move(span);
  return traced;
}

bool Context::Done() const { return state_ && state_->Reason() != nullptr; }

Status Context::Err() const {
  const Sentinel* reason = state_ ? state_->Reason() : nullptr;
  if (reason != nullptr) return Error(*reason);
  return {};
}

std::optional<Time> Context::Deadline() const { return state_ ? state_->deadline : std::nullopt; }

Context::Subscription Context::OnDone(std::function<void()> callback) const {
  Subscription subscription;
  if (!state_) return subscription;
  subscription.id_ = state_->Subscribe(callback);
  if (subscription.id_ == 0) {
    // Subscribe did not take the callback, and the subscription stays empty, with nothing to
    // withdraw.
    callback();
  } else {
    subscription.state_ = state_;
  }
  return subscription;
}

Context::Subscription& Context::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // Its destructor withdraws the old callback, which moving the members alone would leave
    // subscribed.
    const Subscription replaced(std::move(*this));
    state_ = std::move(other.state_);
    id_ = other.id_;
  }
  return *this;
}

Context::Subscription::~Subscription() {
  if (state_) state_->Unsubscribe(id_);
}

CancelContext::CancelContext() { state_ = std::make_shared<State>(); }

// Starts without a state, so the assignment has nothing to cancel, and leaves `other` without one,
// so its destructor ends nothing.
CancelContext::CancelContext(CancelContext&& other) noexcept { *this = std::move(other); }

CancelContext& CancelContext::operator=(CancelContext&& other) noexcept {
  if (this != &other) {
    Cancel();
    state_ = std::move(other.state_);
    span_ = std::move(other.span_);
    parent_ = std::move(other.parent_);
    deadline_ = std::move(other.deadline_);
  }
  return *this;
}

CancelContext::~CancelContext() { Cancel(); }

void CancelContext::Cancel() const {
  // A copy, because a thread that this wakes may destroy this object.
  if (const std::shared_ptr<State> state = state_) state->End(kCanceled);
}

}  // namespace ovra
