// Cancellation and deadlines, carried from a caller down into everything it waits for.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/error/error.h"
#include "base/oqtime/clock.h"

namespace ovra {

// The two reasons for which a context ends.
inline constexpr Sentinel kCanceled{"context canceled"};
inline constexpr Sentinel kDeadlineExceeded{"context deadline exceeded"};

class CancelContext;

namespace trace {
class Span;
}  // namespace trace

// Tells an operation when its caller no longer wants the answer. Copies are cheap and share one
// state; threads may share them. Pass it as `const Context& ctx`, first.
//
//   CancelContext attempt = ctx.WithTimeout(5s, clock);
//   RETURN_IF_ERROR(Ping(attempt));
class Context {
 public:
  class Subscription;

  // The background context, which never ends.
  Context() = default;

  // Keep a CancelContext as what it is: a temporary one ends on the spot.
  Context(CancelContext&&) = delete;
  Context& operator=(CancelContext&&) = delete;

  // A context that ends with this one, when it is cancelled or destroyed, or at its deadline.
  CancelContext WithCancel() const;
  CancelContext WithTimeout(Duration timeout, const Clock& clock = SystemClock()) const;
  CancelContext WithDeadline(Time deadline, const Clock& clock = SystemClock()) const;

  // This context with a trace span (span.h), which those that come from it inherit.
  Context WithSpan(std::shared_ptr<trace::Span> span) const;

  // Null when nobody is tracing.
  trace::Span* span() const { return span_.get(); }

  // Whether it has ended. Cheap enough for an inner loop.
  bool Done() const;

  // Success until it ends, then kCanceled or kDeadlineExceeded.
  Status Err() const;

  // The earliest deadline of this context and those it came from. The context ends by itself at
  // that time, so only code that passes the limit on to someone else needs this.
  std::optional<Time> Deadline() const;

  // Calls `callback` once when the context ends, on the thread that ends it, or right here if it
  // already has. This is for waking a blocked thread: the callback must be brief.
  Subscription OnDone(std::function<void()> callback) const;

 private:
  friend class CancelContext;
  class State;

  std::shared_ptr<State> state_;
  std::shared_ptr<trace::Span> span_;
};

// Withdraws an OnDone callback when destroyed. If the callback is running on another thread it
// waits for it to return, so do not destroy this under a lock that the callback takes.
class [[nodiscard]] Context::Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&&) noexcept = default;
  Subscription& operator=(Subscription&& other) noexcept;
  ~Subscription();

 private:
  friend class Context;

  std::shared_ptr<State> state_;
  uint64_t id_ = 0;
};

// A context together with the right to end it, which it uses at the latest when it is destroyed
// or assigned to. Copy it into a plain Context to hand it to another thread.
class [[nodiscard]] CancelContext : public Context {
 public:
  // A context without a parent.
  CancelContext();
  CancelContext(CancelContext&& other) noexcept;
  CancelContext& operator=(CancelContext&& other) noexcept;
  ~CancelContext();

  // Ends it and all that came from it. Any thread may call this, any number of times.
  void Cancel() const;

 private:
  friend class Context;

  Subscription parent_;
  oqtime::Alarm deadline_;
};

}  // namespace ovra
