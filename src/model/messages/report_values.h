// Attribute values as reports, titles and text filters show them.
//
//   "..._Date" double       "2024-03-05 14:30:09" in the device's time zone
//   other double            two decimals
//   "..._Boolean" integer   "Ja" or "Nei"
//   other integer, text     itself
//   bytes                   logged as an error, and empty
#pragma once

#include <string>
#include <vector>

#include "base/value/value.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// Empty for a table, a list and no value.
std::string ReportValue(const pb::PBValue& entry, const pb::PBField& field);

// The same, but plain numbers stay numbers, and a table, a list and no value are null.
Value StructValue(const pb::PBValue& entry, const pb::PBField& field);

// The report map: the report text of each field that holds a text or a number, by field name. The
// images of a "..._geojpgs" field are a list of maps with "b64", "comment", "lat" and "lon".
ValueMap ReportValues(const pb::PBFields& fields, const pb::PBValues& values);
ValueMap ReportValues(const pb::PBFeature& feature);
std::vector<ValueMap> ReportValues(const pb::PBFeatures& features);

// Adds one field's part of the report map, if it has one.
void AddReportValue(const pb::PBField& field, const pb::PBValues& values, ValueMap& report);

}  // namespace ovra::model
