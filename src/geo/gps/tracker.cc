/*
 * Builds a track from the fixes that pass the plausibility limits and cuts it into pieces to save.
 * An accepted fix is smoothed, joined to the current segment or to a candidate, and answered with
 * a simplified line that ends at the raw position. A candidate that outgrows the current segment
 * replaces it. One lock covers the whole update, because the smoothing filter and both segments
 * must change together.
 */
#include "geo/gps/tracker.h"

#include <algorithm>
#include <utility>

#include "base/log/log.h"
#include "geo/geometry/reshape.h"
#include "geo/gps/geodesic.h"

namespace ovra::gps {
namespace {

// Measures from the smoothed position. If the calculation fails the distance counts as 0, so the
// fix is neither too far away nor cut off from the segment.
double DistanceTo(const SmoothingOutput& from, double lat, double lng) {
  const Result<double> distance = GeodesicDistance(from.Lat, from.Lng, lat, lng);
  if (distance) return *distance;
  log::Errorf("SF Unable to calc distance between %v and %v %v: %v", from, lat, lng,
              distance.error());
  return 0;
}

double MetersPerSecond(int64_t km_per_hour) { return static_cast<double>(km_per_hour) / 3.6; }

// Only a speed that the device is sure of counts.
bool TooFast(const GpsPointInput& fix, const OvraloggConfigTrackLog& limits) {
  if (limits.MaxSpeedKmH <= 0 || limits.MaxSpeedKmHInaccuracy <= 0) return false;
  const double max_speed = MetersPerSecond(limits.MaxSpeedKmH);
  const double max_inaccuracy = MetersPerSecond(limits.MaxSpeedKmHInaccuracy);
  // With limits of 60 and 5 km/h, that is 16.7 and 1.39 m/s, a speed of 20 m/s is rejected at an
  // accuracy of 1 m/s but passes at 2.
  if (!(fix.SpeedAccuracy < max_inaccuracy && fix.Speed > max_speed)) return false;
  log::Debugf("SF ignoring point since speed %.1f > %.1f and speed ia %.1f < %.1f", fix.Speed,
              max_speed, fix.SpeedAccuracy, max_inaccuracy);
  return true;
}

bool TooInaccurate(const GpsPointInput& fix, const OvraloggConfigTrackLog& limits) {
  const auto exceeds = [](std::string_view name, double accuracy, double limit) {
    // A NaN accuracy compares false and gets through here; the smoothing filter then refuses the
    // fix with an error.
    if (!(limit > 0 && accuracy > limit)) return false;
    log::Debugf("SF ignoring point since %s %.1f > %.1f", name, accuracy, limit);
    return true;
  };
  return exceeds("ha", fix.HorizontalAccuracy, limits.MaxHorizontalInaccuracy) ||
         exceeds("va", fix.VerticalAccuracy, limits.MaxVerticalInaccuracy);
}

// Simplifies a segment by its raw positions. Of several points at one position, the earliest that
// keeps the order stands for the vertex.
Segment ForDrawing(const Segment& segment, double threshold) {
  std::vector<geometry::Point> line;
  line.reserve(segment.size());
  for (const SmoothingOutput& point : segment) line.push_back({point.Input.X, point.Input.Y});

  Segment drawing;
  auto rest = segment.begin();
  for (const size_t kept : geometry::SimplifyVisvalingam(line, threshold)) {
    // For positions P, Q, Q, R with 0, 2 and 3 kept, this picks 0, 1 and 3. Starting at rest keeps
    // a track that returns to an earlier place from matching the earlier visit again.
    const auto match =
        std::ranges::find(rest, segment.end(), segment[kept].Input, &SmoothingOutput::Input);
    if (match == segment.end()) continue;
    drawing.push_back(*match);
    rest = match + 1;
  }
  return drawing;
}

// Smoothing lags behind the device, so the drawn line is led on to where the device is.
void EndAtRawPosition(Segment& drawing, const GpsPointInput& fix) {
  // Without smoothing the line already ends here, and a second point at the same place would be
  // added.
  if (!drawing.empty() && drawing.back().Lat == fix.Lat && drawing.back().Lng == fix.Lng) return;
  SmoothingOutput& raw = drawing.emplace_back(SmoothingOutput::FromFix(fix));
  // No smoothing took part, but with these set all positions of the point agree.
  raw.Kalman = raw.Average = raw.Input;
  raw.OutputUtmX = raw.Input.X;
  raw.OutputUtmY = raw.Input.Y;
}

}  // namespace

GpsTracker::GpsTracker(GPSAlarmSources alarms, const OvraloggConfigTrackLog& settings)
    : settings_(settings), filter_(std::move(alarms), settings) {}

Result<GpsTrackerOutput> GpsTracker::Update(const GpsPointInput& fix) {
  const std::lock_guard lock(mutex_);
  // The answer has no raw end and no warning, as the fix did not count.
  if (Rejects(fix)) return AdvanceSegments();

  // A refusal returns here, before either segment is touched.
  ASSIGN_OR_RETURN(const SmoothingOutput point, filter_.Update(fix));
  AddPoint(point);
  GpsTrackerOutput output = AdvanceSegments();
  // Done after the segments have advanced, so the raw point is only drawn: it enters neither the
  // track nor the piece to save.
  EndAtRawPosition(output.Draw, fix);
  output.WarningLevel = point.WarningLevel;
  output.WarningMessage = point.WarningMessage;
  output.WarningType = point.WarningType;
  return output;
}

std::optional<SmoothingOutput> GpsTracker::LastPoint() const {
  const std::lock_guard lock(mutex_);
  // The filter keeps no last output when it has no configuration; the first point then stands in.
  return filter_.last_output() ? filter_.last_output() : first_point_;
}

bool GpsTracker::Rejects(const GpsPointInput& fix) const {
  if (!fix.ValidGeometry()) {
    log::Debugf("SF invalid geometry %v", fix);
  } else if (TooFast(fix, settings_)) {
    log::Debugf("SF too fast %v", fix);
  } else if (TooFar(fix)) {
    log::Debugf("SF too far %v", fix);
  } else if (TooInaccurate(fix, settings_)) {
    log::Debugf("SF too inaccurate");
  } else {
    return false;
  }
  return true;
}

bool GpsTracker::TooFar(const GpsPointInput& fix) const {
  return settings_.MaxDistanceFromFirstPoint > 0 && first_point_ &&
         DistanceTo(*first_point_, fix.Lat, fix.Lng) > settings_.MaxDistanceFromFirstPoint;
}

// The current segment has precedence over the candidate. With an end at 0 m and a limit of 33 m, a
// point at 500 m starts a candidate, and a next one at 10 m still continues the track. A point
// near neither discards the old candidate.
void GpsTracker::AddPoint(const SmoothingOutput& point) {
  const auto continues = [&](const Segment& segment) {
    return !segment.empty() &&
           DistanceTo(segment.back(), point.Lat, point.Lng) < settings_.MaxDistance;
  };
  if (main_.empty()) {
    log::Debugf("SF adding to empty main");
    if (!first_point_) first_point_ = point;
    main_.push_back(point);
  } else if (continues(main_)) {
    main_.push_back(point);
  } else if (continues(next_)) {
    next_.push_back(point);
  } else {
    next_ = {point};
  }
}

GpsTrackerOutput GpsTracker::AdvanceSegments() {
  GpsTrackerOutput output;
  if (next_.size() > main_.size()) {
    log::Debugf("SF letting next segment become master");
    // The candidate becomes the current segment, the candidate is emptied, and the old segment is
    // left to be saved.
    const Segment replaced = std::exchange(main_, std::exchange(next_, {}));
    if (replaced.size() > 1) {
      output.Save = ForDrawing(replaced, settings_.VisvalingamThreshold);
      // Draw is left empty this time; the new segment is drawn from the next update on.
      return output;
    }
    // Absent rather than empty, which JSON shows as null instead of []. The check below may still
    // fill it.
    output.Save.reset();
  }

  output.Draw = ForDrawing(main_, settings_.VisvalingamThreshold);
  // The emptiness check also protects the erase below, which needs a last point to keep.
  if (!main_.empty() && std::ssize(output.Draw) >= settings_.MinSaveSegmentLength) {
    output.Save = output.Draw;
    main_.erase(main_.begin(), main_.end() - 1);  // The next piece starts where this one ends.
    // The current segment is down to one point, so an old candidate of two would otherwise take
    // over at the next update.
    next_.clear();
  }
  return output;
}

}  // namespace ovra::gps
