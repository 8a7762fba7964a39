// The mean of the latest values, in a window that is limited both by count and by age.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "base/oqtime/time.h"

namespace ovra::gps {

// Age is measured from the value added last, which therefore always stays. For one thread at a
// time.
class TimedMovingAverage {
 public:
  // Limits below 1 ms and one value are logged and raised to that.
  TimedMovingAverage(Duration max_duration, int64_t max_values);

  // Returns the new average. A value that is not finite is logged and left out.
  double Add(Time time, double value);

  // Of the values in the window; 0 when there are none.
  double Average() const;
  double Min() const;
  double Max() const;

  // How many values were ever taken in.
  int64_t ValuesAdded() const { return values_added_; }

  // A summary, with times in the device's zone.
  std::string String() const;

 private:
  struct Sample {
    Time time;
    double value;
  };

  Duration max_duration_;
  int64_t max_values_;
  std::deque<Sample> samples_;  // oldest first
  int64_t values_added_ = 0;
};

}  // namespace ovra::gps
