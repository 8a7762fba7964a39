// Attribute values to and from the loosely typed maps by name that JSON documents carry.
//
// In a map a table is {"rows": [{"cells": [{"column": NAME, "value": TEXT}, ...]}, ...]}, or the
// JSON text of that, and bytes are base64 text.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/error/error.h"
#include "base/oqtime/time.h"
#include "base/value/value.h"
#include "model/featurelayer/attributes.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// What becomes of a blob value that is no bytes and no base64, or a table value that cannot be
// read.
enum class Unreadable {
  kLeftOut,  // Logged, and the field gets no entry.
  kFails,    // Fails the whole conversion: an update would clear the field's stored value.
};

// One entry, of the field's type, for each field that has a non-null value in the map, in field
// order. A value that cannot become an integer, a double or a text list fails the whole conversion;
// bad blobs and bad tables are logged and left out, or fail it too.
Result<pb::PBValues> PBFieldsFromMap(const featurelayer::FeatureAttributes& attributes,
                                     const pb::PBFields& fields,
                                     Unreadable unreadable = Unreadable::kLeftOut);

// What a log line or an error text shows of a value, which may be what the user typed, a name or
// a phone number say: its type and size, "a value of type text, 12 characters".
std::string ValueForLog(const Value& value);

// From null or a list of texts.
Result<pb::PBStringList> parseStringListValue(const Value& value);

// From the map form or its JSON text. A row or a cell that is no object is skipped, and a cell's
// column or value that is no text is empty; rows or cells that are no list fail it.
Result<pb::PBValueTable> parseTableValue(const Value& value);
Value tableValueToMap(const pb::PBValueTable& table);

// The names and types of a field list by field id. Of two fields with one id the later wins.
struct AttributeIdMaps {
  AttributeIdMaps() = default;
  explicit AttributeIdMaps(const pb::PBFields& fields);

  std::unordered_map<int32_t, std::string> names;
  std::unordered_map<int32_t, pb::PBField::Type> types;
};

// The entries that hold a value, by attribute name; of a field held twice, the first entry. Each is
// read as its field's type, so an entry of another kind gives that type's empty value.
featurelayer::FeatureAttributes ToMap(const pb::PBValues& values, const AttributeIdMaps& maps);

// Replaces the value of the existing entry with that id, as it is given: no conversion to the
// field's type and no set-value rules. Takes a text, an integer, a double, yes/no (as 1 or 0) or a
// time (as seconds since 1970). Any other kind, or an id without an entry, is a logged failure.
Status SetValue(pb::PBValues& values, const Value& value, int32_t field_id);
Status SetValue(pb::PBValues& values, Time time, int32_t field_id);

}  // namespace ovra::model
