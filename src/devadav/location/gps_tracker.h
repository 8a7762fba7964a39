// The track recorder as the host drives it.
#pragma once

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
    if (!fix.AllFinite()) {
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
  gps::GpsTracker tracker_;
};

inline std::unique_ptr<MobileGpsTracker> NewGpsTracker() {
  return std::make_unique<MobileGpsTracker>();
}

}  // namespace ovra::location
