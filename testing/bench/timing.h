// What the programs under bench/ share: a log that keeps quiet while they measure, and the best of
// a few timed rounds on the monotonic clock. For one thread at a time.
#pragma once

#include <algorithm>
#include <limits>

#include "base/oqtime/clock.h"
#include "base/oqtime/time.h"

namespace ovra::fixture {

// Drops every log line from now on, so that writing them does not count in what is measured.
void SilenceLog();

// How long `work()` takes, in seconds.
template <class Work>
double Seconds(const Work& work) {
  const Duration start = SystemClock().Monotonic();
  work();
  return oqtime::ToSeconds(SystemClock().Monotonic() - start);
}

// The shortest of `rounds` runs of `work()`, in seconds.
template <class Work>
double BestSeconds(int rounds, const Work& work) {
  double best = std::numeric_limits<double>::infinity();
  for (int round = 0; round < rounds; ++round) best = std::min(best, Seconds(work));
  return best;
}

}  // namespace ovra::fixture
