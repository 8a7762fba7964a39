/*
 * Fills in the fields that a save keeps up to date by itself: dates and user first, then length,
 * area, elevation and altitude zone from the geometry. All steps write into the same values, and
 * each handles its own failure by logging it, so one that fails does not stop the next and the
 * caller gets no error. Measures are tried only for fields that the collection has, while the
 * stamps are always tried.
 */
#include "model/bookkeeping/common_fields.h"

#include <cmath>

#include "base/log/log.h"
#include "base/value/number.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"

namespace ovra::model {
namespace {

constexpr std::string_view kCreatedDate = "_created_Date";
// The setter and HasFirstSignedDate() both use this name, so that they judge the same field.
constexpr std::string_view kFirstSignedDate = "firstSigned_Date";
constexpr double kSquareMetresPerDecare = 1000;

Status SetCreatedDate(const Collection& col, pb::PBValues& values, double now) {
  ASSIGN_OR_RETURN(const auto created, DoubleValueForAttrName(col, values, kCreatedDate));
  // Presence alone counts: a stored 0 is kept as the created date, unlike in SetFirstSignedDate.
  if (created) return {};
  RETURN_IF_ERROR(SetValueForAttrName(col, values, kCreatedDate, now));
  log::Infof("Created date set to %.0f", now);
  return {};
}

Status SetFirstSignedDate(const Collection& col, pb::PBValues& values, double now) {
  const auto first_signed = DoubleValueForAttrName(col, values, kFirstSignedDate);
  // A failed read also ends here, as success and without a log line. Null and 0 both mean not yet
  // signed and are replaced by the current time; any other date stays.
  if (!first_signed || first_signed->value_or(0) != 0) return {};
  RETURN_IF_ERROR(SetValueForAttrName(col, values, kFirstSignedDate, now));
  log::Infof("First signed date set to %.0f", now);
  return {};
}

void SetStamps(const Collection& col, pb::PBValues& values, std::string_view user, double now) {
  if (const Status set = SetCreatedDate(col, values, now); !set) {
    log::Infof("Unable to set created date: %v", set.error());
  }
  if (const Status set = SetFirstSignedDate(col, values, now); !set) {
    log::Infof("Unable to set first signed date: %v", set.error());
  }
  // Unlike the two dates above, this one and the user are overwritten at every call, and a failure
  // is logged as a warning.
  if (const Status set = SetValueForAttrName(col, values, "_modified_Date", now); !set) {
    log::Warnf("Unable to set modified date: %v", set.error());
  }
  if (const Status set = SetValueForAttrName(col, values, "_modifiedBy", Value(user)); !set) {
    log::Warnf("Unable to set modified by: %v", set.error());
  }
}

// A shape with a coordinate that is no number measures none, and would overwrite the measure of
// an earlier save with NaN, or with 0 in an integer field.
Status Measured(double measure) {
  if (std::isfinite(measure)) return {};
  return Errorf("the shape measures %v", measure);
}

void SetLength(const Collection& col, pb::PBValues& values, const geometry::Geometry& geom) {
  const double length = geometry::LengthFromGeomT(geom);
  Status set = Measured(length);
  // This lookup has to match the ContainsFieldFold check made before the call. With the exact one,
  // a field let through by that check might not be found here.
  if (set) set = SetValueForAttrNameFold(col, values, "length", length);
  if (!set) return log::Errorf("Unable to set feature length: %v", set.error());
  log::Debugf("Feature length set to %v", length);
}

void SetArea(const Collection& col, pb::PBValues& values, const geometry::Geometry& geom) {
  // The absolute value keeps the sign of the measured area out of the field. A shape of 2500
  // square metres is stored as 2.5.
  const double area = std::abs(geometry::AreaFromGeomT(geom)) / kSquareMetresPerDecare;
  Status set = Measured(area);
  if (set) set = SetValueForAttrName(col, values, "area", area);
  if (!set) return log::Errorf("Unable to set feature area: %v", set.error());
  log::Debugf("Feature area set to %v", area);
}

void SetElevation(const Collection& col, pb::PBValues& values, const Result<double>& height) {
  if (!height) return log::Errorf("Unable to set elevation: %v", height.error());
  // The field gets a whole number, so a height of 12.6 is stored as 13, while the log line below
  // shows 12.6.
  if (const Status set = SetValueForAttrName(col, values, "elevation", RoundToInt64(*height));
      !set) {
    return log::Errorf("Unable to set feature elevation: %v", set.error());
  }
  log::Debugf("Elevation set to %v", *height);
}

void SetAltitudeZone(const Collection& col, pb::PBValues& values, const Result<int>& zone) {
  // A failed lookup writes nothing, so a zone from an earlier save stays in place.
  if (!zone) return log::Errorf("Unable to set altitude zone: %v", zone.error());
  if (const Status set = SetValueForAttrName(col, values, "hoydelag", *zone); !set) {
    return log::Errorf("Unable to set feature altitude zone: %v", set.error());
  }
  log::Debugf("Altitude zone set to %v", *zone);
}

}  // namespace

void SetCommonFeatureFields(const Collection& col, std::string_view user,
                            const geometry::Geometry* geom, pb::PBValues& values,
                            const elevation::Client& heights, const Clock& clock) {
  // The clock is read once, so all the dates set by one call are equal.
  SetStamps(col, values, user, oqtime::EpochD(clock));
  // Without a geometry the stamps are still set, and the measured fields keep what they had.
  if (geom == nullptr) return;

  // Collections whose name ends this way keep their length and area as given, but still get
  // elevation and altitude zone.
  if (!col.Name.ends_with("RemainingTask")) {
    if (col.ContainsFieldFold("length")) SetLength(col, values, *geom);
    if (col.ContainsField("area")) SetArea(col, values, *geom);
  }
  if (col.ContainsField("elevation")) {
    SetElevation(col, values, heights.ElevationFor25833Geom(*geom));
  }
  if (col.ContainsField("hoydelag")) SetAltitudeZone(col, values, heights.HoydelagForGeom(*geom));
}

// Follows the rule of SetFirstSignedDate: null, 0 and a value that cannot be read all count as not
// signed.
bool HasFirstSignedDate(const Collection& col, const pb::PBValues& values) {
  const auto first_signed = DoubleValueForAttrName(col, values, kFirstSignedDate);
  return first_signed && first_signed->value_or(0) != 0;
}

}  // namespace ovra::model
