// What packed bodies may cost: how much one may unpack to, and what those being unpacked hold in
// memory together, so that many small answers that each unpack to a great deal cannot take the
// process's memory between them.
//
// UnpackBudget bounds the bytes across all the transfers that share it.
// A transfer takes what it unpacks, piece by piece, and gives it all back when it ends. One whose
// piece does not fit waits while another transfer that holds bytes goes on, since that one will
// give them back. When every transfer that holds bytes is waiting, the one of them that began last
// fails, and what it held goes back. Threads may share it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "base/error/error.h"
#include "base/task/context.h"

namespace ovra::http {

// The most that `packed_bytes` may unpack to: `most`, and once over kUnpackRatioFloorBytes (in
// message.h) at most `ratio` times their size, unless `ratio` is 0.
int64_t UnpackLimit(int64_t packed_bytes, int64_t most, int64_t ratio);

class UnpackBudget {
 public:
  // What one transfer holds, given back when it is destroyed. One thread at a time.
  class Share {
   public:
    explicit Share(UnpackBudget& budget);
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    // Takes `bytes` more, where all transfers together may hold at most `limit`. Fails with
    // kBodyTooLarge when they may not, and with the context's error if that ends while it waits.
    Status Take(const Context& ctx, int64_t bytes, int64_t limit);

   private:
    friend class UnpackBudget;

    UnpackBudget& budget_;
    const uint64_t age_;
    int64_t held_ = 0;
    bool waiting_ = false;
    bool doomed_ = false;  // Chosen to fail, so that the others can go on.
  };

  UnpackBudget() = default;
  UnpackBudget(const UnpackBudget&) = delete;
  UnpackBudget& operator=(const UnpackBudget&) = delete;

  // The one that the transfers of this process share. Never destroyed.
  static UnpackBudget& Process();

  int64_t held() const;

 private:
  // Under `mutex_`.
  bool AnotherHolderGoesOn(const Share& share) const;
  void StartWaiting(Share& share);
  void StopWaiting(Share& share);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t next_age_ = 0;
  int64_t held_ = 0;
  int holders_ = 0;
  // The shares that hold bytes and wait, the oldest first.
  std::map<uint64_t, Share*> waiting_holders_;
};

}  // namespace ovra::http
