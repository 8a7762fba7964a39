// What the programs under bench/ share: a log that keeps quiet while they measure, and timed
// rounds on the monotonic clock: the best of a few, or the best of a few medians. For one thread
// at a time.
#pragma once

#include <algorithm>
#include <limits>
#include <type_traits>
#include <vector>

#include "base/oqtime/clock.h"
#include "base/oqtime/time.h"

namespace ovra::fixture {

// Drops every log line from now on, so that writing them does not count in what is measured.
void SilenceLog();

// Drops the log lines below warnings from now on, and writes the others to standard error, so
// that a program shows what went wrong while it measured.
void LogOnlyTrouble();

// The middle one of the samples; of an even number, the upper of the two middle ones. There is at
// least one sample.
double Median(std::vector<double> samples);

// How long `work()` takes, in seconds. What it answers is freed after the clock has stopped, so
// that a result's destruction is not part of the time.
template <class Work>
double Seconds(const Work& work) {
  const Duration start = SystemClock().Monotonic();
  if constexpr (std::is_void_v<std::invoke_result_t<const Work&>>) {
    work();
    return oqtime::ToSeconds(SystemClock().Monotonic() - start);
  } else {
    [[maybe_unused]] const auto answer = work();
    return oqtime::ToSeconds(SystemClock().Monotonic() - start);
  }
}

// The shortest of `rounds` runs of `work()`, in seconds.
template <class Work>
double BestSeconds(int rounds, const Work& work) {
  double best = std::numeric_limits<double>::infinity();
  for (int round = 0; round < rounds; ++round) best = std::min(best, Seconds(work));
  return best;
}

// The median of `calls` runs of `call()`, the least of `rounds` such medians, in seconds per call:
// for work too short to time alone, where the median keeps out the calls that the machine held up
// and the best round one that it held up throughout. A `call()` that answers nothing is timed
// whole; one that answers a Duration has timed the part that counts itself, so that what it
// prepares or cleans up is left out.
template <class Call>
double BestMedianSeconds(int rounds, int calls, const Call& call) {
  double best = std::numeric_limits<double>::infinity();
  std::vector<double> seconds(calls);
  for (int round = 0; round < rounds; ++round) {
    for (double& once : seconds) {
      if constexpr (std::is_void_v<std::invoke_result_t<const Call&>>) {
        once = Seconds(call);
      } else {
        once = oqtime::ToSeconds(call());
      }
    }
    best = std::min(best, Median(seconds));
  }
  return best;
}

}  // namespace ovra::fixture
