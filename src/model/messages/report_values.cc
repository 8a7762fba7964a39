/*
 * Turns attribute values into display text, typed values and report maps. The kind of the stored
 * value is tested first, and the suffix of the field's name then decides whether a number is shown
 * as a date or as yes and no. The ReportValues() overloads all end in AddReportValue(), which
 * looks up one field's entry and either stores its text, unpacks its images or leaves the field
 * out.
 */
#include "model/messages/report_values.h"

#include <cmath>
#include <utility>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/text/encoding.h"
#include "base/text/unicode.h"
#include "model/messages/values.h"
#include "schema/wire/wire.h"

namespace ovra::model {
namespace {

// The suffix is matched with its case, unlike "_geojpgs" below: "start_date" is a plain number.
bool NamesDate(const pb::PBField& field) { return field.name().ends_with("_Date"); }
bool NamesBoolean(const pb::PBField& field) { return field.name().ends_with("_Boolean"); }

void LogBlob(const pb::PBField& field) {
  log::Errorf("Don't know how to handle blob value of field %v", field.name());
}

// Bytes that do not decode leave the field out of the report, while a message without images gives
// it an empty list.
void AddImages(const pb::PBField& field, std::string_view bytes, ValueMap& report) {
  const Result<pb::PBGeoJpgs> images = wire::Decode<pb::PBGeoJpgs>(bytes);
  if (!images) {
    (void)log::Failuref(images.error(), "Unable to unmarshal _geojpgs");
    return;
  }
  ValueList list;
  for (const pb::PBGeoJpg& image : images->values()) {
    list.emplace_back(ValueMap{{"b64", text::Base64Encode(image.bytes())},
                               {"comment", image.comment()},
                               {"lat", Sprintf("%f", image.lat())},
                               {"lon", Sprintf("%f", image.lon())}});
  }
  report.insert_or_assign(field.name(), std::move(list));
}

}  // namespace

std::string ReportValue(const pb::PBValue& entry, const pb::PBField& field) {
  if (entry.has_doubleval()) {
    if (!NamesDate(field)) return Sprintf("%.2f", entry.doubleval());
    return oqtime::DeviceLocationSortableDateWithSecondsFromEpoch(entry.doubleval());
  }
  if (entry.has_intval()) {
    if (!NamesBoolean(field)) return std::to_string(entry.intval());
    return entry.intval() != 0 ? "Ja" : "Nei";
  }
  if (entry.has_blobval()) LogBlob(field);
  // Kinds not handled above end here too, since stringval() is empty when no text is set.
  return entry.stringval();
}

Value StructValue(const pb::PBValue& entry, const pb::PBField& field) {
  if (!HoldsValue(&entry) || entry.has_tableval() || entry.has_stringlistval()) return {};
  // Halves round away from zero here: -0.125 becomes -12.5, then -13, and so -0.13. The report
  // text of the same value is "-0.12", because formatting rounds that exact tie to even.
  if (entry.has_doubleval() && !NamesDate(field)) return std::round(entry.doubleval() * 100) / 100;
  if (entry.has_intval() && !NamesBoolean(field)) return entry.intval();
  return ReportValue(entry, field);
}

// A table, a list or a null matches no branch and adds nothing. Of two fields with the same name,
// the later one that adds something wins.
void AddReportValue(const pb::PBField& field, const pb::PBValues& values, ValueMap& report) {
  const pb::PBValue* entry = ValueForField(values, field);
  if (entry == nullptr) return;
  if (entry->has_stringval() || entry->has_doubleval() || entry->has_intval()) {
    report.insert_or_assign(field.name(), ReportValue(*entry, field));
  } else if (entry->has_blobval() && text::ToLower(field.name()).ends_with("_geojpgs")) {
    AddImages(field, entry->blobval(), report);
  } else if (entry->has_blobval()) {
    LogBlob(field);
  }
}

ValueMap ReportValues(const pb::PBFields& fields, const pb::PBValues& values) {
  ValueMap report;
  for (const pb::PBField& field : fields.fields()) AddReportValue(field, values, report);
  return report;
}

ValueMap ReportValues(const pb::PBFeature& feature) {
  return ReportValues(feature.fields(), feature.values());
}

std::vector<ValueMap> ReportValues(const pb::PBFeatures& features) {
  std::vector<ValueMap> reports;
  reports.reserve(features.features_size());
  // A feature without values still adds an empty map, so reports keep the indexes of their
  // features.
  for (const pb::PBSlimFeature& feature : features.features()) {
    reports.push_back(ReportValues(features.fields(), feature.values()));
  }
  return reports;
}

}  // namespace ovra::model
