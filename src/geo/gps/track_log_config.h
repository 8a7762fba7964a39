// The settings of GPS track logging, as the application configuration holds them.
#pragma once

#include <cstdint>
#include <optional>

#include "base/value/record.h"

namespace ovra::gps {

// Both stages are off by default. A configuration with neither switched on still differs from an
// absent one: the raw position then goes through as the output, alarms are checked and the last
// output is kept.
struct SmoothingFilterConfig {
  bool EnableKalman = false;
  bool EnableSlidingWindow = false;
  double KalmanExpDistancePerSecond = 0;  // m/s
  double KalmanExpSpeedPerSecond = 0;     // m/s²
  // Counted back from the newest value. The moving average raises 0 to 1 ms.
  int64_t SlidingWindowMaxDuration = 0;   // seconds
  // Below 2, no averaging takes place even when the window is enabled.
  int64_t SlidingWindowSize = 0;          // values

  bool operator==(const SmoothingFilterConfig&) const = default;
};
RECORD(SmoothingFilterConfig) = {
    FIELD(EnableKalman, "enableKalman", kOmitEmpty),
    FIELD(EnableSlidingWindow, "enableSlidingWindow", kOmitEmpty),
    FIELD(KalmanExpDistancePerSecond, "kalmanExpDistancePerSecond", kOmitEmpty),
    FIELD(KalmanExpSpeedPerSecond, "kalmanExpSpeedPerSecond", kOmitEmpty),
    FIELD(SlidingWindowMaxDuration, "slidingWindowMaxDuration", kOmitEmpty),
    FIELD(SlidingWindowSize, "slidingWindowSize", kOmitEmpty),
};

// Distances and accuracies are in metres. A limit at which fixes are rejected is off when it is 0.
struct OvraloggConfigTrackLog {
  int64_t MaxConsecutiveOutlierCount = 0;
  // Not a limit that rejects: a point must be nearer than this to join a segment. At 0 no point is
  // near enough, so each one after the first only restarts the candidate.
  double MaxDistance = 0;  // between two points of one segment
  // Measured from the first accepted point of the tracker, not from the start of the current
  // segment.
  double MaxDistanceFromFirstPoint = 0;
  // A fix exactly at the limit passes: with 60, an accuracy of 60 is accepted and 61 is rejected.
  double MaxHorizontalInaccuracy = 0;
  int64_t MaxSpeedKmH = 0;
  // At 0 the whole speed check is off, even if MaxSpeedKmH is set.
  int64_t MaxSpeedKmHInaccuracy = 0;  // a speed less accurate than this rejects nothing
  double MaxVerticalInaccuracy = 0;
  double MinDistance = 0;
  // Compared with the simplified line, not with the recorded fixes: a long straight walk that
  // comes down to two points is not yet saved at a value of 10.
  int64_t MinSaveSegmentLength = 0;  // points
  double ForestFireDangerRedThresholdFwi = 0;
  // SmoothingFilter does not read this or the Apple one, only the field without a platform in its
  // name.
  std::optional<SmoothingFilterConfig> SmoothingFilterAndroid;
  std::optional<SmoothingFilterConfig> SmoothingFilterApple;
  // A vertex that spans a smaller triangle with its neighbours is dropped. A negative value keeps
  // all points.
  double VisvalingamThreshold = 0;  // square metres
  int64_t ForestFireDangerRefreshHours = 0;
  // If absent, fixes come back unsmoothed and with a logged warning.
  std::optional<SmoothingFilterConfig> SmoothingFilter;  // the one in use on this platform

  bool operator==(const OvraloggConfigTrackLog&) const = default;
};
// SmoothingFilter is marked kNoJson, so settings read from JSON need it set in code before they
// are handed to a tracker.
RECORD(OvraloggConfigTrackLog) = {
    FIELD(MaxConsecutiveOutlierCount, "maxConsecutiveOutlierCount", kOmitEmpty),
    FIELD(MaxDistance, "maxDistance", kOmitEmpty),
    FIELD(MaxDistanceFromFirstPoint, "maxDistanceFromFirstPoint", kOmitEmpty),
    FIELD(MaxHorizontalInaccuracy, "maxHorizontalInaccuracy", kOmitEmpty),
    FIELD(MaxSpeedKmH, "maxSpeedKmH", kOmitEmpty),
    FIELD(MaxSpeedKmHInaccuracy, "maxSpeedKmHInaccuracy", kOmitEmpty),
    FIELD(MaxVerticalInaccuracy, "maxVerticalInaccuracy", kOmitEmpty),
    FIELD(MinDistance, "minDistance", kOmitEmpty),
    FIELD(MinSaveSegmentLength, "minSaveSegmentLength", kOmitEmpty),
    FIELD(ForestFireDangerRedThresholdFwi, "forestFireDangerRedThresholdFwi", kOmitEmpty),
    FIELD(SmoothingFilterAndroid, "smoothingFilterAndroid", kOmitEmpty),
    FIELD(SmoothingFilterApple, "smoothingFilterApple", kOmitEmpty),
    FIELD(VisvalingamThreshold, "visvalingamThreshold", kOmitEmpty),
    FIELD(ForestFireDangerRefreshHours, "forestFireDangerRefreshHours", kOmitEmpty),
    FIELD(SmoothingFilter, "", kNoJson),
};

// What tracks are recorded with.
inline constexpr OvraloggConfigTrackLog kGpsTrackLogSettings = {
    .MaxDistance = 33,
    .MaxDistanceFromFirstPoint = 2000,
    .MaxHorizontalInaccuracy = 60,
    .MaxSpeedKmH = 60,
    .MaxSpeedKmHInaccuracy = 5,
    .MaxVerticalInaccuracy = 60,
    .MinSaveSegmentLength = 10,
    .VisvalingamThreshold = 1,
    .SmoothingFilter = SmoothingFilterConfig{.EnableKalman = true,
                                             .EnableSlidingWindow = true,
                                             .KalmanExpDistancePerSecond = 1,
                                             .KalmanExpSpeedPerSecond = 0.1,
                                             .SlidingWindowMaxDuration = 15,
                                             .SlidingWindowSize = 15},
};

}  // namespace ovra::gps
