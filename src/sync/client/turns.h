// Lets one thread at a time exchange with the server or change what a collection asks it for.
// Internal to this module.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "base/error/error.h"
#include "base/task/context.h"
#include "base/task/semaphore.h"

namespace ovra::syncclient {

class Turns;

// The right to do so, until it is destroyed.
class [[nodiscard]] Turn {
 public:
  Turn(Turn&&) = default;
  ~Turn();

 private:
  friend class Turns;

  Turn(Turns& turns, task::Semaphore::Permit permit) : turns_(turns), permit_(std::move(permit)) {}

  Turns& turns_;
  task::Semaphore::Permit permit_;
};

// Threads may share it. It is not re-entrant, and is taken before the database's lock.
class Turns {
 public:
  Turn Take();
  // Fails with the context's error if that ends first.
  Result<Turn> Take(const Context& ctx);

  // For work that is begun without a turn: note Ended() first, and finish only if TakeIfNext() of
  // that number gives a turn. It gives none when another has ended since, or is under way.
  uint64_t Ended() const { return ended_; }
  std::optional<Turn> TakeIfNext(uint64_t ended);

 private:
  friend class Turn;

  task::Semaphore slot_{1};
  std::atomic<uint64_t> ended_ = 0;
};

}  // namespace ovra::syncclient
