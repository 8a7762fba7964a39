/*
 * Picks the worst proximity warning among several sources in a single pass.
 */
#include "geo/gps/alarm.h"

#include <utility>

namespace ovra::gps {
namespace {

// Pairs compare the level first, and false sorts before true: a caution at level 2 outranks an
// error at level 1.
std::pair<double, bool> Severity(const GPSAlarm& alarm) {
  return {alarm.WarningLevel, alarm.NormalizedWarningType() == "error"};
}

}  // namespace

std::string_view GPSAlarm::NormalizedWarningType() const {
  return WarningType == "caution" ? "caution" : "error";
}

std::optional<GPSAlarm> WarningForPoint(const GPSAlarmSources& sources,
                                        const geometry::PointGeometry& point) {
  std::optional<GPSAlarm> worst;
  for (const auto& source : sources) {
    if (!source) continue;
    std::optional<GPSAlarm> alarm = source->WarningForPoint(point);
    // The strict comparison keeps the earlier alarm on a tie.
    if (alarm && (!worst || Severity(*alarm) > Severity(*worst))) worst = std::move(alarm);
  }
  return worst;
}

}  // namespace ovra::gps
