// The result of a background task, which its starter may wait for or walk away from.

#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/task/event.h"
#include "base/task/task.h"

namespace ovra::task {

// Copies share one result, and threads may share them. Dropping a future neither waits for its
// task nor stops it, so the task must own everything that it captures.
//
//   auto refresh = task::Async([auth] { return auth->Refresh(); });
//   if (refresh.WaitFor(5s, clock)) return refresh.Get();
template <typename T>
class Future {
 public:
  template <typename Fn>
  static Future Start(Fn fn) {
    Future future;
    Spawn(future.Filling(std::move(fn)));
    return future;
  }

  // The same as a task of `group`, so `fn` may refer to whatever outlives that.
  template <typename Fn>
  static Future StartIn(Group& group, Fn fn) {
    Future future;
    group.Spawn(future.Filling(std::move(fn)));
    return future;
  }

  bool Ready() const { return state_->done.IsSet(); }
  Status Wait(const Context& ctx) const { return state_->done.Wait(ctx); }
  bool WaitFor(Duration timeout, const Clock& clock = SystemClock()) const {
    return state_->done.WaitFor(timeout, clock);
  }

  // Waits for the result, which lives as long as any copy of the future.
  T& Get() const {
    state_->done.Wait();
    return *state_->value;
  }

 private:
  struct State {
    std::optional<T> value;
    Event done;
  };

  Future() = default;

  template <typename Fn>
  Task Filling(Fn fn) const {
    return [state = state_, fn = std::move(fn)]() mutable {
      state->value.emplace(fn());
      state->done.Set();
    };
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

template <typename Fn>
[[nodiscard]] auto Async(Fn fn) {
  return Future<std::invoke_result_t<Fn&>>::Start(std::move(fn));
}

}  // namespace ovra::task
