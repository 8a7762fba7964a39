/*
 * Turns each GPS fix into a smoothed point by passing it through stages that overwrite the
 * position in one output record: the fix itself, the Kalman estimate, then the moving averages.
 * The raw position is set aside first, both for the slot that the whole process shares and for the
 * alarms. State is carried between fixes in the Kalman filter, the averages and the last output,
 * whose time gives the next Kalman step its length. The last output is replaced only when all
 * stages have succeeded, so a refused fix does not shift that time.
 */
#include "geo/gps/smoothing_filter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/task/guarded.h"
#include "base/value/json_util.h"

namespace ovra::gps {
namespace {

using SharedPoint = task::Guarded<std::optional<geometry::PointGeometry>>;

// Made on first use and deliberately not destroyed, so a thread that still asks while the process
// exits does not meet a dead object.
SharedPoint& LastPoint() {
  static auto* const point = new SharedPoint();
  return *point;
}

// Devices report what they do not know as 0 or less. Without a direction, the speed says nothing
// about where the device is going.
kalman::GeoObserved ToObservation(const GpsPointInput& fix) {
  // Both values are needed. Otherwise the speed goes in as 0, and the direction with an accuracy
  // of 180 degrees either way, which covers the full circle.
  const bool has_direction = fix.Direction > 0 && fix.DirectionAccuracy > 0;
  return {.Lat = fix.Lat,
          .Lng = fix.Lng,
          .Altitude = fix.Altitude,
          .Speed = has_direction ? std::max(fix.Speed, 0.0) : 0,
          .SpeedAccuracy = std::max(fix.SpeedAccuracy, 0.0),
          .Direction = has_direction ? fix.Direction : 0,
          .DirectionAccuracy = has_direction ? fix.DirectionAccuracy : 180,
          .HorizontalAccuracy = std::max(fix.HorizontalAccuracy, 0.0),
          .VerticalAccuracy = std::max(fix.VerticalAccuracy, 0.0)};
}

// Decides only whether a log line is written; a fix outside the box is smoothed like the others.
// 58 north, 3 east is outside, since 3 < 4.66.
bool IsAroundNorway(const GpsPointInput& fix) {
  return fix.Lat >= 57.95 && fix.Lat <= 71.18 && fix.Lng >= 4.66 && fix.Lng <= 31.95;
}

}  // namespace

SmoothingFilter::SmoothingFilter(GPSAlarmSources alarms, const OvraloggConfigTrackLog& settings)
    : alarms_(std::move(alarms)), config_(settings.SmoothingFilter) {
  JSONDump(settings, "SF Creating new smoothing filter with config");
  // Counts alarms_, because the parameter has been moved from by now.
  log::Infof("SF Creating new smoothing filter with alarm %v",
             Sprintf("[%d sources]", alarms_.size()));
}

Result<SmoothingOutput> SmoothingFilter::Update(const GpsPointInput& fix) {
  // Starts out as the plain fix, so a stage that is switched off leaves the values of the stage
  // before it.
  SmoothingOutput output = SmoothingOutput::FromFix(fix);
  const geometry::PointGeometry raw{.X = output.Input.X, .Y = output.Input.Y};
  // A fix that is nowhere would give the app session a position that is no number.
  if (std::isfinite(raw.X) && std::isfinite(raw.Y)) LastPoint().Store(raw);
  // The direction and the time pass the Kalman filter by: such a value would stay in the track
  // that is drawn and saved, and no answer that holds it could be written as JSON.
  if (!fix.AllFinite()) {
    return NewLocalizedError({.Norwegian = "Ugyldig GPS-posisjon: en verdi er ikke et tall",
                              .English = "Invalid GPS fix: a value is not a number"});
  }
  // Returns before the alarms are asked and before last_output_ is set, so last_output() stays
  // empty on this path.
  if (!config_) {
    log::Warnf("Missing smoothing filter config");
    return output;
  }

  // Follows the latest stage that ran; with both stages off the output position is the raw one.
  UtmPoint position = output.Input;
  if (config_->EnableKalman) {
    ASSIGN_OR_RETURN(const kalman::GeoEstimated estimate, PerformKalman(fix));
    output.Lat = estimate.Lat;
    output.Lng = estimate.Lng;
    output.Kalman = position = UtmPoint::FromDegrees(output.Lat, output.Lng);
  }
  if (config_->EnableSlidingWindow) {
    // Reads the latitude and longitude that the Kalman step has just written, so the order of the
    // two stages matters. The mean is taken in degrees and projected afterwards.
    PerformMovingAverage(output);
    output.Average = position = UtmPoint::FromDegrees(output.Lat, output.Lng);
  }
  output.OutputUtmX = position.X;
  output.OutputUtmY = position.Y;

  if (const std::optional<GPSAlarm> alarm = WarningForPoint(alarms_, raw)) {
    output.WarningLevel = alarm->WarningLevel;
    output.WarningMessage = alarm->WarningMessage;
    output.WarningType = alarm->NormalizedWarningType();
  }
  // Reached only by a fix that passed each stage. If a fix at 1 s is refused between those at 0 s
  // and 2 s, the next Kalman step therefore covers 2 s.
  last_output_ = output;
  return output;
}

// The three go together: a new Kalman filter with an old last output would begin with a time step
// from before the reset, and old averages would pull new points towards old places. The
// configuration, the alarms and LastGpsPoint() stay.
void SmoothingFilter::Reset() {
  filter_.reset();
  averages_.reset();
  last_output_.reset();
}

Result<kalman::GeoEstimated> SmoothingFilter::PerformKalman(const GpsPointInput& fix) {
  const kalman::GeoObserved observed = ToObservation(fix);
  // The bounds are exclusive, so a coordinate of exactly 0 is refused too. This comes before the
  // filter is made, because the filter is built for the latitude of its first fix.
  if (!(fix.Lat > 0 && fix.Lat < 90 && fix.Lng > 0 && fix.Lng < 90)) {
    return log::ErrWarnf("unable to perform kalman, invalid geometry %v", observed);
  }
  if (!IsAroundNorway(fix)) log::Infof("Got a point outside of Norway: %v %v", fix.Lat, fix.Lng);

  if (!filter_) {
    const auto made =
        kalman::NewGeoFilter({.Lat = fix.Lat,
                              .DistancePerSecond = config_->KalmanExpDistancePerSecond,
                              .SpeedPerSecond = config_->KalmanExpSpeedPerSecond});
    if (!made) {
      log::Errorf("failed to initialize SmoothingFilter filter: %s\n", made.error());
      return made.error();
    }
    filter_ = *made;
  }

  // The first fix has nothing to be measured from and gets 0. So does one that is older than the
  // last output: after 5 s, a fix at 4 s gives 0, not -1.
  const double dt = last_output_ ? std::max(0.0, fix.EpochSeconds - last_output_->EpochSeconds) : 0;
  if (const Status status = filter_->Observe(dt, observed); !status) {
    log::Errorf("SF SmoothingFilter got error observing data for point %v: %s", observed,
                status.error());
    return status.error();
  }
  // Taking the value unchecked relies on the successful Observe() just above.
  return filter_->Estimate().value();
}

void SmoothingFilter::PerformMovingAverage(SmoothingOutput& output) {
  // The mean of a single value is that value, so the output is left as it is.
  if (config_->SlidingWindowSize < 2) return;
  if (!averages_) {
    // One empty average is copied three times, so latitude, longitude and speed share the same
    // limits.
    const TimedMovingAverage empty(
        oqtime::DurationFromSeconds(static_cast<double>(config_->SlidingWindowMaxDuration)),
        config_->SlidingWindowSize);
    averages_ = {.lat = empty, .lng = empty, .speed = empty};
  }
  // Age in the window is counted in the time of the fixes, not in the time at which they arrive
  // here.
  const Time time = oqtime::TimeFromEpochD(output.EpochSeconds);
  output.Lat = averages_->lat.Add(time, output.Lat);
  output.Lng = averages_->lng.Add(time, output.Lng);
  // The Kalman step leaves the speed alone, so this averages the speeds as FromFix() gave them.
  output.Speed = averages_->speed.Add(time, output.Speed);
}

// Empty until some filter has been given a fix with a finite position.
std::optional<geometry::PointGeometry> LastGpsPoint() { return LastPoint().Load(); }

}  // namespace ovra::gps
