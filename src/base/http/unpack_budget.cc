/*
 * Computes how far one body may unpack, and makes transfers wait or fail so that their bytes
 * together stay within a limit. Each Share books its bytes in the budget under one mutex and
 * returns them in its destructor, which wakes the waiting ones. The budget counts the holders and
 * lists those that wait, which is how Take() notices that no bytes would come back.
 */
#include "base/http/unpack_budget.h"

#include <algorithm>

#include "base/http/errors.h"
#include "base/http/message.h"
#include "base/log/log.h"
#include "base/task/event.h"

namespace ovra::http {
namespace {

Error TooMuch(int64_t limit) {
  return Error(kBodyTooLarge,
               Sprintf("the answers being unpacked would hold more than %d bytes", limit));
}

}  // namespace

int64_t UnpackLimit(int64_t packed_bytes, int64_t most, int64_t ratio) {
  // Comparing with the quotient means that the product below stays under `most` and cannot
  // overflow. With `most` 1000 and `ratio` 10, 100 packed bytes already give 1000.
  if (ratio <= 0 || packed_bytes >= most / ratio) return most;
  return std::min(most, std::max(kUnpackRatioFloorBytes, ratio * packed_bytes));
}

UnpackBudget& UnpackBudget::Process() {
  static UnpackBudget& budget = *new UnpackBudget;
  return budget;
}

int64_t UnpackBudget::held() const {
  const std::lock_guard lock(mutex_);
  return held_;
}

UnpackBudget::Share::Share(UnpackBudget& budget)
    : budget_(budget), age_([&] {
        const std::lock_guard lock(budget.mutex_);
        return budget.next_age_++;
      }()) {}

UnpackBudget::Share::~Share() {
  if (held_ == 0) return;
  const std::lock_guard lock(budget_.mutex_);
  budget_.held_ -= held_;
  --budget_.holders_;
  budget_.changed_.notify_all();
}

Status UnpackBudget::Share::Take(const Context& ctx, int64_t bytes, int64_t limit) {
  UnpackBudget& budget = budget_;
  std::unique_lock lock(budget.mutex_);
  // Waiting cannot help a share that would exceed the limit on its own.
  if (held_ + bytes > limit) return TooMuch(limit);
  bool told = false;
  while (budget.held_ + bytes > limit && !doomed_) {
    if (!budget.AnotherHolderGoesOn(*this)) {
      // Nobody will give anything back unless someone fails: the holder that began last.
      Share* youngest = held_ > 0 ? this : nullptr;
      if (!budget.waiting_holders_.empty()) {
        Share* const waiting = std::prev(budget.waiting_holders_.end())->second;
        if (youngest == nullptr || waiting->age_ > youngest->age_) youngest = waiting;
      }
      if (youngest == this || youngest == nullptr) return TooMuch(limit);
      youngest->doomed_ = true;
      // Off the waiting list, the doomed share counts as going on, so this one waits for its bytes
      // instead of dooming another.
      budget.StopWaiting(*youngest);
      budget.changed_.notify_all();
    }
    if (!told) {
      // Not under the lock, as the log may go to the host.
      const int64_t held = budget.held_;
      lock.unlock();
      log::Debugf("Waiting to unpack %d more bytes, as the answers being unpacked hold %d of %d",
                  bytes, held, limit);
      lock.lock();
      told = true;
      // The budget may have changed while unlocked, so the condition is tested again.
      continue;
    }
    budget.StartWaiting(*this);
    const Status waited = task::WaitUntil(ctx, lock, budget.changed_, [&] {
      return doomed_ || budget.held_ + bytes <= limit || !budget.AnotherHolderGoesOn(*this);
    });
    // Comes before the error return, or the map would keep a pointer to a share that may soon be
    // gone.
    budget.StopWaiting(*this);
    RETURN_IF_ERROR(waited);
  }
  if (doomed_) return TooMuch(limit);
  // Tested before `held_` grows, so that a share is counted once, and never for zero bytes,
  // matching the destructor's early return.
  if (held_ == 0 && bytes > 0) ++budget.holders_;
  held_ += bytes;
  budget.held_ += bytes;
  return {};
}

bool UnpackBudget::AnotherHolderGoesOn(const Share& share) const {
  const bool goes_on_itself = share.held_ > 0 && !share.waiting_;
  // A waiting share that holds bytes is already among the waiting ones, so it is not subtracted
  // twice.
  return holders_ - std::ssize(waiting_holders_) - (goes_on_itself ? 1 : 0) > 0;
}

void UnpackBudget::StartWaiting(Share& share) {
  share.waiting_ = true;
  if (share.held_ > 0) waiting_holders_.emplace(share.age_, &share);
}

void UnpackBudget::StopWaiting(Share& share) {
  if (!share.waiting_) return;
  share.waiting_ = false;
  waiting_holders_.erase(share.age_);
}

}  // namespace ovra::http
