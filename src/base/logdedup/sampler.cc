/*
 * Decides under one lock whether a key's line may go out, and counts those held back until the
 * next that may.
 */
#include "base/logdedup/sampler.h"

#include <utility>

#include "base/log/log.h"

namespace ovra::log {

Sampler::Decision Sampler::ShouldLog(std::string_view key) {
  const std::lock_guard lock(mutex_);
  const Duration now = clock_.Monotonic();
  const auto it = entries_.find(key);
  if (it == entries_.end()) {
    entries_.emplace(key, SampledEntry{.lastLogged = now});
    return {.allowed = true};
  }
  SampledEntry& entry = it->second;
  // Measured from the last line let through, not the last attempt, so a steady stream still gets a
  // line per interval.
  if (now - entry.lastLogged < interval_) {
    ++entry.suppressedCount;
    return {.allowed = false};
  }
  entry.lastLogged = now;
  return {.allowed = true, .suppressed = std::exchange(entry.suppressedCount, 0)};
}

void Sampler::WriteWarning(std::string message, int64_t suppressed) {
  if (suppressed > 0) message += Sprintf(" (suppressed %d similar messages)", suppressed);
  Write(Level::kWarn, message);
}

}  // namespace ovra::log
