// Keeps a repeated warning from flooding the log.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/format/format.h"
#include "base/oqtime/clock.h"

namespace ovra::log {

// Lets one line per key through in each interval. Keys are never forgotten, so they must come from
// a bounded set. Threads may share it.
class Sampler {
 public:
  struct Decision {
    bool allowed = false;
    int64_t suppressed = 0;  // If allowed: how many were held back since the last that was.
  };

  explicit Sampler(Duration interval, const Clock& clock = SystemClock())
      : interval_(interval), clock_(clock) {}

  Decision ShouldLog(std::string_view key);

  // Logs a warning if the key allows it, and says how many were held back before it.
  template <class... Args>
  void Warnf(std::string_view key, FormatString<Args...> format, const Args&... args) {
    const Decision decision = ShouldLog(key);
    if (decision.allowed) WriteWarning(Sprintf(format, args...), decision.suppressed);
  }

 private:
  struct SampledEntry {
    Duration lastLogged;  // On the monotonic clock.
    int64_t suppressedCount = 0;
  };

  static void WriteWarning(std::string message, int64_t suppressed);

  const Duration interval_;
  const Clock& clock_;
  std::mutex mutex_;
  std::map<std::string, SampledEntry, std::less<>> entries_;
};

}  // namespace ovra::log
