#include "org/orgconfig/proximity_alarm.h"

#include <algorithm>
#include <cmath>

#include "model/collection/read_values.h"

namespace ovra::orgconfig {
namespace {

template <class Matches>
bool PassesFilters(const pb::ConfigProximityAlarmSource& source, Matches matches) {
  const auto any = [&](const auto& filters) {
    return std::any_of(filters.begin(), filters.end(), matches);
  };
  if (any(source.wherefilternoneof())) return false;
  return source.wherefilteranyof().empty() || any(source.wherefilteranyof());
}

}  // namespace

double DangerDistanceMeters(const pb::ConfigProximityAlarmSetup& setup, uint8_t level) {
  if (level == 255) return 0;
  if (level == 0) return -1;
  return std::round(setup.gradientcutoffdistancemeters() * (1 - level / 255.0));
}

double WarningLevel(const pb::ConfigProximityAlarmSetup& setup, double distance_meters) {
  const double cutoff = setup.gradientcutoffdistancemeters();
  if (distance_meters == 0) return 1;
  if (distance_meters < 0 || distance_meters > cutoff) return 0;
  return (cutoff - distance_meters) / cutoff;
}

std::string GPSAlarmWarningType(const pb::ConfigProximityAlarmSetup* setup) {
  return setup != nullptr && setup->warningtype() == "caution" ? "caution" : "error";
}

bool IncludePB(const pb::ConfigProximityAlarm& alarm, const pb::PBValues& values,
               const model::Collection& collection) {
  return PassesFilters(alarm.source(), [&](const pb::ConfigProximityAlarmFilter& filter) {
    return model::StringValueForAttrNameNoErr(collection, values, filter.fieldname()) ==
           filter.stringvalue();
  });
}

bool IncludeAttr(const pb::ConfigProximityAlarm& alarm, const ValueMap& attributes) {
  return PassesFilters(alarm.source(), [&](const pb::ConfigProximityAlarmFilter& filter) {
    const auto found = attributes.find(filter.fieldname());
    return found != attributes.end() && found->second == Value(filter.stringvalue());
  });
}

}  // namespace ovra::orgconfig
