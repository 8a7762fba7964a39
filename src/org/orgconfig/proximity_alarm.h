// How strongly a proximity alarm warns, and which features make up its areas.
#pragma once

#include <cstdint>
#include <string>

#include "base/value/value.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::orgconfig {

// The whole metres to the area that a level of the warning gradient stands for: 0 at 255, and -1
// for level 0, which is out of reach.
double DangerDistanceMeters(const pb::ConfigProximityAlarmSetup& setup, uint8_t level);

// From 1 in the area down to 0 at the cut-off distance. A negative distance is out of reach.
double WarningLevel(const pb::ConfigProximityAlarmSetup& setup, double distance_meters);

// "caution" or "error". The setup may be null.
std::string GPSAlarmWarningType(const pb::ConfigProximityAlarmSetup* setup);

// Whether a feature passes the filters of the alarm's source. The first reads every value as text;
// in the second only values that are texts can match.
bool IncludePB(const pb::ConfigProximityAlarm& alarm, const pb::PBValues& values,
               const model::Collection& collection);
bool IncludeAttr(const pb::ConfigProximityAlarm& alarm, const ValueMap& attributes);

}  // namespace ovra::orgconfig
