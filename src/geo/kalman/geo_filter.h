// A Kalman filter for GPS fixes.
#pragma once

#include <optional>

#include "base/error/error.h"
#include "base/value/record.h"
#include "geo/kalman/filter.h"

namespace ovra::kalman {

// Angles are in degrees, the direction clockwise from north; the rest is in metres and seconds.
struct GeoObserved {
  double Lat = 0;
  double Lng = 0;
  double Altitude = 0;
  double Speed = 0;
  double SpeedAccuracy = 0;
  double Direction = 0;
  double DirectionAccuracy = 0;
  double HorizontalAccuracy = 0;
  double VerticalAccuracy = 0;
};
RECORD(GeoObserved) = {
    FIELD(Lat),
    FIELD(Lng),
    FIELD(Altitude),
    FIELD(Speed),
    FIELD(SpeedAccuracy),
    FIELD(Direction),
    FIELD(DirectionAccuracy),
    FIELD(HorizontalAccuracy),
    FIELD(VerticalAccuracy),
};

struct GeoEstimated {
  double Lat = 0;
  double Lng = 0;
  double Altitude = 0;
  double Speed = 0;
  double Direction = 0;  // not estimated
  double HorizontalAccuracy = 0;
};

// How much the device is expected to change course at random.
struct GeoProcessNoise {
  double Lat = 0;                // where metres are converted to degrees
  double DistancePerSecond = 0;  // m/s
  double SpeedPerSecond = 0;     // m/s²
};

// A value, for one thread at a time.
class GeoFilter {
 public:
  // Takes a fix made `dt` seconds after the last. A failure changes nothing.
  Status Observe(double dt, const GeoObserved& fix);

  // Absent until the first fix.
  std::optional<GeoEstimated> Estimate() const;

 private:
  friend Result<GeoFilter> NewGeoFilter(const GeoProcessNoise& noise);
  explicit GeoFilter(const Filter& filter) : filter_(filter) {}

  Filter filter_;  // X is the latitude and Y the longitude, in degrees; Z the altitude, in metres
};

Result<GeoFilter> NewGeoFilter(const GeoProcessNoise& noise);

}  // namespace ovra::kalman
