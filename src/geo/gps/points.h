// A GPS fix as the device reports it, and the smoothed point that is made of it.
//
// Angles are WGS 84 degrees, the direction clockwise from north; the rest is metres and seconds.
#pragma once

#include <optional>
#include <string>

#include "base/oqtime/time.h"
#include "base/value/record.h"

namespace ovra::gps {

struct GpsPointInput {
  double EpochSeconds = 0;
  double Lat = 0;
  double Lng = 0;
  double Altitude = 0;
  double Speed = 0;
  double SpeedAccuracy = 0;
  double Direction = 0;
  double DirectionAccuracy = 0;
  double HorizontalAccuracy = 0;
  double VerticalAccuracy = 0;

  Time When() const { return oqtime::TimeFromEpochD(EpochSeconds); }
  bool ValidGeometry() const { return Lat != 0 && Lng != 0 && EpochSeconds > 0; }
  // False when any value is infinite or no number.
  bool AllFinite() const;
};
RECORD(GpsPointInput) = {
    FIELD(EpochSeconds, "epochSeconds"),
    FIELD(Lat, "lat"),
    FIELD(Lng, "lng"),
    FIELD(Altitude, "altitude"),
    FIELD(Speed, "speed"),
    FIELD(SpeedAccuracy, "speedAccuracy"),
    FIELD(Direction, "direction"),
    FIELD(DirectionAccuracy, "directionAccuracy"),
    FIELD(HorizontalAccuracy, "horizontalAccuracy"),
    FIELD(VerticalAccuracy, "verticalAccuracy"),
};

// A position in EPSG:25833.
struct UtmPoint {
  double X = 0;
  double Y = 0;

  static UtmPoint FromDegrees(double lat, double lng);

  std::string String() const;
  // The way from here to `other`, in the same form; empty when there is no other.
  std::string Delta(const std::optional<UtmPoint>& other) const;
  bool operator==(const UtmPoint&) const = default;
};
RECORD(UtmPoint) = {
    FIELD(X, "x"),
    FIELD(Y, "y"),
};

struct SmoothingOutput {
  double Lat = 0;  // the position and the speed are smoothed; the others are the fix's own
  double Lng = 0;
  double Altitude = 0;
  double Speed = 0;
  double Direction = 0;
  double HorizontalAccuracy = 0;
  UtmPoint Input;                  // the raw position
  std::optional<UtmPoint> Kalman;  // the position after each step that ran
  std::optional<UtmPoint> Average;
  double EpochSeconds = 0;
  double OutputUtmX = 0;  // Lat and Lng, projected
  double OutputUtmY = 0;
  double WarningLevel = 0;
  std::string WarningMessage;
  std::string WarningType;

  // The fix's own values and Input, before any step has run.
  static SmoothingOutput FromFix(const GpsPointInput& fix);

  // The raw position and how far each step moved it.
  std::string String() const;
  bool operator==(const SmoothingOutput&) const = default;
};
RECORD(SmoothingOutput) = {
    FIELD(Lat, "lat"),
    FIELD(Lng, "lng"),
    FIELD(Altitude, "altitude"),
    FIELD(Speed, "speed"),
    FIELD(Direction, "direction"),
    FIELD(HorizontalAccuracy, "horizontalAccuracy"),
    FIELD(Input, "input"),
    FIELD(Kalman, "kalman"),
    FIELD(Average, "average"),
    FIELD(EpochSeconds, "epochSeconds"),
    FIELD(OutputUtmX, "x"),
    FIELD(OutputUtmY, "y"),
    FIELD(WarningLevel, "warningLevel"),
    FIELD(WarningMessage, "warningMessage", kOmitEmpty),
    FIELD(WarningType, "warningType", kOmitEmpty),
};

}  // namespace ovra::gps
