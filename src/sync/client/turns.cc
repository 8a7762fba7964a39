#include "sync/client/turns.h"

#include <utility>

namespace ovra::syncclient {

// Counted before the permit goes back, so whoever takes the next turn sees it.
Turn::~Turn() {
  if (permit_) ++turns_.ended_;
}

Turn Turns::Take() { return Turn(*this, slot_.Acquire()); }

Result<Turn> Turns::Take(const Context& ctx) {
  ASSIGN_OR_RETURN(task::Semaphore::Permit permit, slot_.Acquire(ctx));
  return Turn(*this, std::move(permit));
}

std::optional<Turn> Turns::TakeIfNext(uint64_t ended) {
  task::Semaphore::Permit permit = slot_.TryAcquire();
  if (!permit || ended_ != ended) return std::nullopt;
  return Turn(*this, std::move(permit));
}

}  // namespace ovra::syncclient
