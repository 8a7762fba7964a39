// The ids that order a collection's changes.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/oqtime/clock.h"

namespace ovra::store {

// Ids are milliseconds since 1970 where that is possible. They rise strictly, across restarts too
// and when the machine's clock goes back, because sync pushes "everything after the last id sent".
// For the same reason an id that goes into the file is drawn under the database's write lock: ids
// then reach the file in their order. Threads may share the clock.
class ChangeClock {
 public:
  ChangeClock(const Clock& clock, int64_t highest_stored) : clock_(clock), last_(highest_stored) {}

  int64_t Next();
  int64_t Last() const { return last_; }

  // Makes every later id larger than `id`, unless that is the largest int64.
  void RaiseTo(int64_t id);

 private:
  const Clock& clock_;
  std::atomic<int64_t> last_;
};

}  // namespace ovra::store
