// Typed reading of one feature's attribute values.
//
// A feature's values are a list of entries keyed by field id. An entry may hold no value, and the
// first entry with an id is the one that counts.
//
// The strict readers answer an optional value or an error: the collection has no such attribute (a
// NoOpError), the feature has no entries at all, or a text does not read as the number asked for
// ("nan" and "inf" are no numbers here).
// The quiet readers (NoErr) answer "", 0 or false instead and log the error, except that they keep
// silent about attributes which the collection does not have.
//
//   stored     as text    as integer    as yes/no   as double
//   text       itself     parsed; "":   none        parsed; "": 0
//                         none
//   integer    decimal    itself        equals 1    converted
//   double     "%.0f"     none          none        itself
//   other      none       none          none        an error
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// The first entry with the field id, with or without a value; null when there is none.
const pb::PBValue* ValueForFieldID(const pb::PBValues& values, int32_t field_id);
pb::PBValue* MutableValueForFieldID(pb::PBValues& values, int32_t field_id);

// Whether `entry` is there and holds a value.
inline bool HoldsValue(const pb::PBValue* entry) {
  return entry != nullptr && entry->value_case() != pb::PBValue::VALUE_NOT_SET;
}

// What the entry holds, for messages: "text", "int64", "double", "table", "null" and so on.
std::string_view ValueKindName(const pb::PBValue& entry);

// The attribute's entry inside `values`, or null when the attribute has no value.
Result<const pb::PBValue*> valueForAttrId(const Collection& col, const pb::PBValues& values,
                                          int32_t field_id);
Result<const pb::PBValue*> valueForAttrName(const Collection& col, const pb::PBValues& values,
                                            std::string_view name);

// A new entry with a copy of the attribute's value, if any. Only the first sets its field id.
Result<pb::PBValue> PBValueForAttrId(const Collection& col, const pb::PBValues& values,
                                     int32_t field_id);
Result<pb::PBValue> PBValueForAttrName(const Collection& col, const pb::PBValues& values,
                                       std::string_view name);

Result<std::optional<std::string>> StringValueForAttrName(const Collection& col,
                                                          const pb::PBValues& values,
                                                          std::string_view name);
Result<std::optional<int64_t>> IntValueForAttrName(const Collection& col,
                                                   const pb::PBValues& values,
                                                   std::string_view name);
Result<std::optional<bool>> BoolValueForAttrName(const Collection& col, const pb::PBValues& values,
                                                 std::string_view name);
Result<std::optional<double>> DoubleValueForAttrName(const Collection& col,
                                                     const pb::PBValues& values,
                                                     std::string_view name);

std::string StringValueForAttrNameNoErr(const Collection& col, const pb::PBValues& values,
                                        std::string_view name);
int64_t IntValueForAttrNameNoErr(const Collection& col, const pb::PBValues& values,
                                 std::string_view name);
bool BoolValueForAttrNameNoErr(const Collection& col, const pb::PBValues& values,
                               std::string_view name);
double DoubleValueForAttrNameNoErr(const Collection& col, const pb::PBValues& values,
                                   std::string_view name);

// For decimals that are kept as text: the attribute's text read as a double, or 0. A stored double
// comes back rounded to a whole number, as its text is.
double DecimalValueForAttrNameNoErr(const Collection& col, const pb::PBValues& values,
                                    std::string_view name);

// Whether the attribute is filled in: a non-empty text, byte string or list, a double above 0, or
// an integer (only 0 and 1 for a "_Boolean" attribute). A table never counts.
bool HasValueNoErr(const Collection& col, const pb::PBValues& values, std::string_view name);

// The feature's global id; an integer id gives its decimal text. A feature without any entries is
// an EmptyResult error.
Result<std::string> GlobalIdFromValues(const Collection& col, const pb::PBValues& values);
std::string GlobalIdFromValuesNoErr(const Collection& col, const pb::PBValues& values);

}  // namespace ovra::model
