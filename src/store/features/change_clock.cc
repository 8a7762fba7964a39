#include "store/features/change_clock.h"

#include <algorithm>
#include <limits>

namespace ovra::store {
namespace {

constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();

}  // namespace

int64_t ChangeClock::Next() {
  const int64_t now = oqtime::EpochMs(clock_);
  int64_t last = last_;
  while (true) {
    // Only a damaged file can hold the largest id. Saves then fail on the repeated key.
    const int64_t next = last == kLargest ? last : std::max(now, last + 1);
    if (last_.compare_exchange_weak(last, next)) return next;
  }
}

void ChangeClock::RaiseTo(int64_t id) {
  if (id == kLargest) return;
  for (int64_t last = last_; last < id;) {
    if (last_.compare_exchange_weak(last, id)) return;
  }
}

}  // namespace ovra::store
