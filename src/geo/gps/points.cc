/*
 * Projects fixes to EPSG:25833, checks them for finite values and describes in text what smoothing
 * did to them.
 */
#include "geo/gps/points.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "geo/reproj/reproj.h"

namespace ovra::gps {

UtmPoint UtmPoint::FromDegrees(double lat, double lng) {
  // The projection takes longitude first, the reverse of this function's own order.
  const auto [x, y] = reproj::Project4326To25833(lng, lat);
  return {x, y};
}

std::string UtmPoint::String() const { return Sprintf("%.1f %.1f", X, Y); }

std::string UtmPoint::Delta(const std::optional<UtmPoint>& other) const {
  return other ? UtmPoint{other->X - X, other->Y - Y}.String() : "";
}

bool GpsPointInput::AllFinite() const {
  return std::ranges::all_of(
      std::initializer_list<double>{EpochSeconds, Lat, Lng, Altitude, Speed, SpeedAccuracy,
                                    Direction, DirectionAccuracy, HorizontalAccuracy,
                                    VerticalAccuracy},
      [](double value) { return std::isfinite(value); });
}

SmoothingOutput SmoothingOutput::FromFix(const GpsPointInput& fix) {
  // Kalman and Average stay unset and the projected output stays 0 until later steps fill them.
  return {.Lat = fix.Lat,
          .Lng = fix.Lng,
          .Altitude = fix.Altitude,
          .Speed = fix.Speed,
          .Direction = fix.Direction,
          .HorizontalAccuracy = fix.HorizontalAccuracy,
          .Input = UtmPoint::FromDegrees(fix.Lat, fix.Lng),
          .EpochSeconds = fix.EpochSeconds};
}

std::string SmoothingOutput::String() const {
  std::string text = Sprintf("Input %v", Input);
  if (Kalman) text += Sprintf(", 𝝙kal %v", Kalman->Delta(Input));
  // The average is compared with the Kalman position if that step ran, else with the raw one. Both
  // deltas lead from the step's result back to the position before it, so a move of 2 m east
  // prints as -2.0 0.0.
  if (Average) text += Sprintf(", 𝝙avg %v", Average->Delta(Kalman.value_or(Input)));
  if (!WarningMessage.empty()) text += Sprintf(", 𝝙war %v", WarningMessage);
  return text;
}

}  // namespace ovra::gps
