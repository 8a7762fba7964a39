// Records the GPS track of a job, one fix at a time.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "geo/gps/points.h"
#include "geo/gps/smoothing_filter.h"
#include "geo/gps/track_log_config.h"

namespace ovra::gps {

// A stretch of track, oldest point first.
using Segment = std::vector<SmoothingOutput>;

struct GpsTrackerOutput {
  // The unsaved end of the track, simplified, and ending at the raw position of an accepted fix.
  Segment Draw;
  // A finished piece to store, which is answered only this once. Empty or absent when there is
  // none.
  std::optional<Segment> Save = Segment();
  double WarningLevel = 0;
  std::string WarningMessage;
  std::string WarningType;
};
RECORD(GpsTrackerOutput) = {
    FIELD(Draw, "draw"),
    FIELD(Save, "save"),
    FIELD(WarningLevel, "warningLevel"),
    FIELD(WarningMessage, "warningMessage", kOmitEmpty),
    FIELD(WarningType, "warningType", kOmitEmpty),
};

// Rejects implausible fixes and smooths the others. A point too far from the end of the track
// starts a candidate segment, which takes over only once it has outgrown the current one: so a
// spike is never drawn, and a real jump splits the track. Threads may share a recorder.
class GpsTracker {
 public:
  explicit GpsTracker(GPSAlarmSources alarms = {},
                      const OvraloggConfigTrackLog& settings = kGpsTrackLogSettings);

  // A rejected fix is no error: the answer is the track as it stands. It fails, and changes
  // nothing, when the smoothing filter refuses the fix.
  Result<GpsTrackerOutput> Update(const GpsPointInput& fix);
  // The same: every update takes the lock.
  Result<GpsTrackerOutput> UpdateLocked(const GpsPointInput& fix) { return Update(fix); }

  // The last smoothed point, if any.
  std::optional<SmoothingOutput> LastPoint() const;

  // Despite its name, true for a fix that has a position and a time.
  static bool IgnorePoint(const GpsPointInput& fix) { return fix.ValidGeometry(); }

  // A recorder holds nothing that needs to be stopped.
  void Stop() {}

 private:
  bool Rejects(const GpsPointInput& fix) const;
  bool TooFar(const GpsPointInput& fix) const;
  void AddPoint(const SmoothingOutput& point);
  GpsTrackerOutput AdvanceSegments();

  const OvraloggConfigTrackLog settings_;

  mutable std::mutex mutex_;
  SmoothingFilter filter_;
  Segment main_;
  Segment next_;  // the candidate
  std::optional<SmoothingOutput> first_point_;
};

}  // namespace ovra::gps
