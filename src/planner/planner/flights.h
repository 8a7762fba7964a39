// The planner's one single-flight group: calls under the same key that overlap are joined onto one
// run (the session push, a polygon merge and its undo). Each key answers one type. Threads may
// share it.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "base/task/single_flight.h"

namespace ovra::planner {

class PlannerFlights {
 public:
  // Runs `fn` here, unless a run with this key is under way: then waits for it and answers a copy
  // of its result. T must be the type that every caller of this key uses.
  template <class T, class Fn>
  T Do(std::string_view key, Fn&& fn, bool* shared = nullptr) {
    const std::shared_ptr<const void> value = flights_.Do(
        key, [&] { return std::shared_ptr<const void>(std::make_shared<const T>(fn())); }, shared);
    return *static_cast<const T*>(value.get());
  }

  // For tests: blocks until the key's run has `count` callers, the one running it included.
  void AwaitCallers(std::string_view key, size_t count) { flights_.AwaitCallers(key, count); }

 private:
  task::SingleFlight<std::shared_ptr<const void>> flights_;
};

// A task of which at most one runs at a time: one asked for while another runs is not started.
// Threads may share it.
class OneFlight {
 public:
  // Held by the running task, which may outlive the OneFlight; the flight lands when it goes.
  class Ticket {
   public:
    explicit Ticket(std::shared_ptr<std::atomic<bool>> flying) : flying_(std::move(flying)) {}
    Ticket(Ticket&&) = default;
    Ticket& operator=(Ticket&&) = default;
    ~Ticket() {
      if (flying_) *flying_ = false;
    }

   private:
    std::shared_ptr<std::atomic<bool>> flying_;
  };

  // None while another task holds its ticket.
  std::optional<Ticket> TryTakeOff() {
    if (flying_->exchange(true)) return std::nullopt;
    return Ticket(flying_);
  }
  bool Flying() const { return *flying_; }

 private:
  const std::shared_ptr<std::atomic<bool>> flying_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace ovra::planner
