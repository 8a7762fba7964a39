/*
 * Runs the six-value filter on GPS fixes by converting between metres and degrees on the way in
 * and out. Observe splits speed and direction into northward and eastward velocities and divides
 * horizontal lengths by the length of a degree at the fix's latitude; Estimate multiplies them
 * back at the estimated latitude. Altitude stays in metres throughout. The process noise is
 * converted once, in NewGeoFilter, at the latitude given there.
 */
#include "geo/kalman/geo_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geo/kalman/meters_per_degree.h"

namespace ovra::kalman {
namespace {

// The ground is expected to slope by about five degrees: sin 5°.
constexpr double kClimbPerMeter = 0.08715574274765817;
// No velocity is taken to be known better than this, in m/s.
constexpr double kBestSpeedAccuracy = 0.1;

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

// The accuracy, in m/s, of the velocity along one axis. `along` and `across` are the shares of the
// direction of travel that lie along and across that axis.
double AxisSpeedAccuracy(const GeoObserved& fix, double along, double across) {
  // An error in speed acts along the direction of travel and an error in direction acts sideways,
  // in proportion to the speed. Heading due north at 2 m/s with a direction error of 0.1 radians
  // gives 0.2 m/s on the east axis. The two are combined as independent errors, and the lower
  // bound keeps a reported accuracy of 0 from making the velocity exact.
  const double from_speed = fix.SpeedAccuracy * along;
  const double from_direction = Radians(fix.DirectionAccuracy) * fix.Speed * across;
  return std::max(std::hypot(from_speed, from_direction), kBestSpeedAccuracy);
}

}  // namespace

Result<GeoFilter> NewGeoFilter(const GeoProcessNoise& noise) {
  const double per_lat = FastMetersPerDegreeLat(noise.Lat);
  const double per_lng = FastMetersPerDegreeLng(noise.Lat);
  // Dividing by √2 gives each axis half the variance, so that the two together add up to the
  // whole: 1 m/s becomes 0.5 + 0.5 in squares.
  const double distance = noise.DistancePerSecond / std::numbers::sqrt2;  // on each axis
  const double speed = noise.SpeedPerSecond / std::numbers::sqrt2;
  ASSIGN_OR_RETURN(const Filter filter, NewFilter({.X = distance / per_lat,
                                                   .Y = distance / per_lng,
                                                   .Z = kClimbPerMeter * noise.DistancePerSecond,
                                                   .VX = speed / per_lat,
                                                   .VY = speed / per_lng,
                                                   .VZ = kClimbPerMeter * noise.SpeedPerSecond,
                                                   .Step = 1}));
  return GeoFilter(filter);
}

Status GeoFilter::Observe(double dt, const GeoObserved& fix) {
  const double per_lat = FastMetersPerDegreeLat(fix.Lat);
  const double per_lng = FastMetersPerDegreeLng(fix.Lat);
  const double north = std::cos(Radians(fix.Direction));
  const double east = std::sin(Radians(fix.Direction));
  // A fix carries no climb rate, so a vertical velocity of 0 is observed each time, which keeps
  // pulling the estimated climb towards level.
  return filter_.Observe(dt, {.X = fix.Lat,
                              .Y = fix.Lng,
                              .Z = fix.Altitude,
                              .VX = fix.Speed * north / per_lat,
                              .VY = fix.Speed * east / per_lng,
                              .VZ = 0,
                              .XA = fix.HorizontalAccuracy / per_lat,
                              .YA = fix.HorizontalAccuracy / per_lng,
                              .ZA = fix.VerticalAccuracy,
                              .VXA = AxisSpeedAccuracy(fix, north, east) / per_lat,
                              .VYA = AxisSpeedAccuracy(fix, east, north) / per_lng,
                              .VZA = kBestSpeedAccuracy});
}

std::optional<GeoEstimated> GeoFilter::Estimate() const {
  const std::optional<Belief>& belief = filter_.belief();
  if (!belief) return std::nullopt;
  const auto& [lat, lng, altitude, northwards, eastwards, upwards] = belief->state;
  const double per_lat = FastMetersPerDegreeLat(lat);
  const double per_lng = FastMetersPerDegreeLng(lat);
  // The axes can differ in accuracy, so the worse of the two is reported. Both are converted to
  // metres first, since a degree of longitude and one of latitude differ in length.
  return GeoEstimated{.Lat = lat,
                      .Lng = lng,
                      .Altitude = altitude,
                      .Speed = std::hypot(northwards * per_lat, eastwards * per_lng),
                      .HorizontalAccuracy = std::max(std::sqrt(belief->Variance(0)) * per_lat,
                                                     std::sqrt(belief->Variance(1)) * per_lng)};
}

}  // namespace ovra::kalman
