// Decides when the next sign-of-life record is due.
#pragma once

#include <cstdint>
#include <optional>

#include "base/oqtime/time.h"
#include "base/task/guarded.h"

namespace ovra::appstate {

// Threads may share it.
class SessionSchedule {
 public:
  // An interval of 0 or less stands for an hour.
  explicit SessionSchedule(int64_t interval_seconds)
      : interval_(interval_seconds > 0 ? interval_seconds : 3600) {}

  // True the first time, and then for one caller per interval.
  bool shouldCreateSessionFeature(Time now) {
    const auto last = lastSessionFeature_.Lock();
    if (*last && std::chrono::floor<std::chrono::seconds>(oqtime::Sub(now, **last)) < interval_) {
      return false;
    }
    *last = now;
    return true;
  }

 private:
  const std::chrono::seconds interval_;
  task::Guarded<std::optional<Time>> lastSessionFeature_;
};

}  // namespace ovra::appstate
