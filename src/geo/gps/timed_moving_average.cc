/*
 * Keeps the latest samples in a queue and works out their mean, minimum and maximum afresh on
 * request. Adding a value appends it and then drops samples from the front until both limits hold.
 * The constructor's lower bounds matter to that loop, as they keep the newest sample in place.
 */
#include "geo/gps/timed_moving_average.h"

#include <algorithm>
#include <cmath>

#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"

namespace ovra::gps {

TimedMovingAverage::TimedMovingAverage(Duration max_duration, int64_t max_values)
    : max_duration_(max_duration), max_values_(max_values) {
  if (max_values < 1) {
    log::Errorf("TMA invalid maxValues '%v', setting to 1", max_values);
    max_values_ = 1;
  }
  if (max_duration < 1ms) {
    log::Errorf("TMA invalid maxDuration %v, setting to 1 ms", max_duration);
    max_duration_ = 1ms;
  }
}

double TimedMovingAverage::Add(Time time, double value) {
  // Once in the window, such a value would spoil the mean until it was evicted.
  if (!std::isfinite(value)) {
    log::Errorf("unable to add invalid value %v", value);
    return Average();
  }
  samples_.push_back({time, value});
  ++values_added_;
  // Stops at the new sample at the latest: one value is within max_values_, and its age of 0 is
  // within max_duration_. So front() is not called on an empty queue. A sample with an earlier
  // time than the front gives a negative age and evicts nothing by age.
  while (std::ssize(samples_) > max_values_ ||
         oqtime::Sub(time, samples_.front().time) > max_duration_) {
    samples_.pop_front();
  }
  return Average();
}

double TimedMovingAverage::Average() const {
  if (samples_.empty()) return 0;
  double sum = 0;
  for (const Sample& sample : samples_) sum += sample.value;
  return sum / static_cast<double>(samples_.size());
}

double TimedMovingAverage::Min() const {
  return samples_.empty() ? 0 : std::ranges::min(samples_, {}, &Sample::value).value;
}

double TimedMovingAverage::Max() const {
  return samples_.empty() ? 0 : std::ranges::max(samples_, {}, &Sample::value).value;
}

std::string TimedMovingAverage::String() const {
  const oqtime::Zone zone = oqtime::DeviceLocation();
  const Time first = samples_.empty() ? oqtime::kZeroTime : samples_.front().time;
  const Time last = samples_.empty() ? oqtime::kZeroTime : samples_.back().time;
  return Sprintf("%v values, min %v, max %v, first %v, last %v", samples_.size(), Min(), Max(),
                 oqtime::Format(first, oqtime::kDateTime, zone),
                 oqtime::Format(last, oqtime::kDateTime, zone));
}

}  // namespace ovra::gps
