// A linear Kalman filter over a position and a velocity in three dimensions, all observed directly.
#pragma once

#include <array>
#include <optional>

#include "base/error/error.h"

namespace ovra::kalman {

// Velocities are per second. The members that end in A are the standard deviations of the others.
struct Observed {
  double X = 0, Y = 0, Z = 0;
  double VX = 0, VY = 0, VZ = 0;
  double XA = 0, YA = 0, ZA = 0;
  double VXA = 0, VYA = 0, VZA = 0;
};

// The standard deviation of each state's random change over `Step` seconds.
struct ProcessNoise {
  double X = 0, Y = 0, Z = 0;
  double VX = 0, VY = 0, VZ = 0;
  double Step = 0;
};

// What the filter believes, in the order X, Y, Z, VX, VY, VZ.
struct Belief {
  std::array<double, 6> state;
  std::array<double, 36> covariance;  // of the state's error, row by row

  double Variance(size_t i) const { return covariance.at(i * state.size() + i); }
};

// A value, for one thread at a time. To start over, make a new one.
class Filter {
 public:
  // The first observation becomes the belief. A later one, `dt` seconds after the last, is weighed
  // against the prediction. It fails, and changes nothing, when the two cannot be weighed: both
  // claim to be exact, say, or a value or an accuracy is not finite.
  Status Observe(double dt, const Observed& observed);

  // Absent until the first observation.
  const std::optional<Belief>& belief() const { return belief_; }

 private:
  friend Result<Filter> NewFilter(const ProcessNoise& noise);
  Filter() = default;

  std::array<double, 6> noise_per_second_ = {};  // variances
  std::optional<Belief> belief_;
};

// Noise over a `Step` of 0 is an error.
Result<Filter> NewFilter(const ProcessNoise& noise);

}  // namespace ovra::kalman
