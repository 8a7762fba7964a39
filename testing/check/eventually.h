// Waits for background work that nobody is told of.
#pragma once

#include <functional>
#include <thread>

#include "base/oqtime/clock.h"

namespace ovra {

// Asks until `condition` holds. The limit only keeps a failing test from hanging.
inline bool Eventually(const std::function<bool()>& condition) {
  const Duration limit = SystemClock().Monotonic() + 60s;
  while (!condition()) {
    if (SystemClock().Monotonic() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace ovra
