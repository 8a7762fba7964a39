// Smooths a stream of GPS fixes: a Kalman filter first, then moving averages.
#pragma once

#include <optional>

#include "base/error/error.h"
#include "geo/geometry/records.h"
#include "geo/gps/alarm.h"
#include "geo/gps/points.h"
#include "geo/gps/timed_moving_average.h"
#include "geo/gps/track_log_config.h"
#include "geo/kalman/geo_filter.h"

namespace ovra::gps {

// For one thread at a time.
class SmoothingFilter {
 public:
  // Without `settings.SmoothingFilter`, fixes pass through with a warning.
  explicit SmoothingFilter(GPSAlarmSources alarms = {},
                           const OvraloggConfigTrackLog& settings = kGpsTrackLogSettings);

  // The smoothed point, with the most severe warning for the raw position. A fix with a value that
  // is no number is refused, and the Kalman step refuses a latitude or longitude outside 0 to 90;
  // the filter then goes on as if that fix had not come.
  Result<SmoothingOutput> Update(const GpsPointInput& fix);

  // Forgets every fix so far.
  void Reset();

  // What Update() last returned.
  const std::optional<SmoothingOutput>& last_output() const { return last_output_; }

 private:
  struct Averages {
    TimedMovingAverage lat;
    TimedMovingAverage lng;
    TimedMovingAverage speed;
  };

  Result<kalman::GeoEstimated> PerformKalman(const GpsPointInput& fix);
  void PerformMovingAverage(SmoothingOutput& output);

  GPSAlarmSources alarms_;
  std::optional<SmoothingFilterConfig> config_;
  std::optional<kalman::GeoFilter> filter_;  // made at the first fix, for its latitude
  std::optional<Averages> averages_;
  std::optional<SmoothingOutput> last_output_;
};

// The raw position, in EPSG:25833 but without spatial reference, of the last fix that reached any
// smoothing filter of this process; a fix whose position is no number is passed over. Any thread
// may ask.
std::optional<geometry::PointGeometry> LastGpsPoint();

}  // namespace ovra::gps
