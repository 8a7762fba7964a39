// The track recorder as the host drives it.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "base/error/kinds.h"

#include "devadav/results/results.h"
#include "geo/gps/tracker.h"

namespace ovra::location {

// Threads may share it.
class MobileGpsTracker {
 public:
  // The gps::GpsTrackerOutput as JSON. A fix that fails leaves the track as it was.
  results::PBByteResult UpdateJSON(const gps::GpsPointInput& fix) {
    // One value that is no number would stay in the filter and fail every later fix.
    if (!IsFinite(fix)) {
      return results::NewByteResultJustErr(
          NewLocalizedError({.Norwegian = "Ugyldig GPS-posisjon: en verdi er ikke et tall",
                             .English = "Invalid GPS fix: a value is not a number"}));
    }
    const auto output = tracker_.Update(fix);
    return output ? results::NewByteResultJSON(*output)
                  : results::NewByteResultJustErr(output.error());
  }

  // Later updates still work.
  void Stop() { tracker_.Stop(); }

 private:
  static bool IsFinite(const gps::GpsPointInput& fix) {
    return std::ranges::all_of(
        std::initializer_list<double>{fix.EpochSeconds, fix.Lat, fix.Lng, fix.Altitude, fix.Speed,
                                      fix.SpeedAccuracy, fix.Direction, fix.DirectionAccuracy,
                                      fix.HorizontalAccuracy, fix.VerticalAccuracy},
        [](double value) { return std::isfinite(value); });
  }

  gps::GpsTracker tracker_;
};

inline std::unique_ptr<MobileGpsTracker> NewGpsTracker() {
  return std::make_unique<MobileGpsTracker>();
}

}  // namespace ovra::location
