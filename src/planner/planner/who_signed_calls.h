// The who-signed requests to the e-signing service under way in the process, kept below a limit:
// a request is counted in only while fewer than the limit are under way, in one atomic step, so
// that requests made at once never pass it together. Threads may share it.
#pragma once

#include <atomic>
#include <cstdint>

namespace ovra::planner {

class WhoSignedCalls final {
 public:
  // Counts a request in when fewer than `limit` are under way; answers whether it did.
  [[nodiscard]] bool TryEnter(int64_t limit) {
    int64_t now = in_flight_.load();
    do {
      if (now >= limit) return false;
    } while (!in_flight_.compare_exchange_weak(now, now + 1));
    return true;
  }
  void Leave() { in_flight_.fetch_sub(1); }
  int64_t InFlight() const { return in_flight_.load(); }

 private:
  std::atomic<int64_t> in_flight_{0};
};

}  // namespace ovra::planner
