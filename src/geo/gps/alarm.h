// Proximity warnings that go with GPS positions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"
#include "geo/geometry/records.h"

namespace ovra::gps {

struct GPSAlarm {
  bool AlarmOutside = false;
  double Distance = 0;
  std::string ObjectType;
  double WarningLevel = 0;  // higher is more severe
  std::string WarningMessage;
  std::string WarningType;

  // "caution" when the type is exactly that, else "error".
  std::string_view NormalizedWarningType() const;
};
RECORD(GPSAlarm) = {
    FIELD(AlarmOutside, "alarmOutside"),     FIELD(Distance, "distance"),
    FIELD(ObjectType, "objectType"),         FIELD(WarningLevel, "warningLevel"),
    FIELD(WarningMessage, "warningMessage"), FIELD(WarningType, "warningType", kOmitEmpty),
};

class GPSAlarmSource {
 public:
  virtual ~GPSAlarmSource() = default;

  // `point` is a raw position in EPSG:25833. A recorder asks while it holds its lock, so do not
  // call back into it.
  virtual std::optional<GPSAlarm> WarningForPoint(const geometry::PointGeometry& point) = 0;
};

// Null entries are passed over.
using GPSAlarmSources = std::vector<std::shared_ptr<GPSAlarmSource>>;

// Asks every source and returns the most severe answer: the highest level, then an error before a
// caution, then the earliest.
std::optional<GPSAlarm> WarningForPoint(const GPSAlarmSources& sources,
                                        const geometry::PointGeometry& point);

}  // namespace ovra::gps
