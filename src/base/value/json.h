// Reads and writes JSON: records (record.h), Values, and lists, maps and optionals of them.
//
//   ASSIGN_OR_RETURN(auto layer, ParseJson<FeatureLayerInfo>(body));
//   ASSIGN_OR_RETURN(Value untyped, ParseJson(body));
//   ASSIGN_OR_RETURN(std::string text, ToJson(layer, {.indent = "  "}));
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/error/kinds.h"
#include "base/value/json_document.h"
#include "base/value/json_writer.h"
#include "base/value/record.h"
#include "base/value/value.h"

namespace ovra {

// Reads JSON into what the target already holds.
//
//  - A key fills the field with exactly that key, else one that differs only in case (unless the
//    record has kExactKeys). Unknown keys are skipped.
//  - Null, like a missing key, leaves a member as it is. Records and maps are merged into; lists,
//    map entries and Values are replaced.
//  - An integer takes only a number in its range without fraction or exponent: 5, but not 5.0. In
//    a Value every number is a double.
//  - A value of the wrong kind is skipped and the rest is read. The first is the error, and names
//    its path: "fields[2].name: cannot read the number 7 as text".
//  - A text that is not JSON leaves the target untouched.
Status ReadJson(std::string_view json, Ref target);
Status ReadJson(const JsonNode& node, Ref target);

// For an UnmarshalJSON(): reads a record by its table.
Status ReadFields(const JsonNode& node, Ref record);

// Reads JSON into a new T.
template <class T = Value>
Result<T> ParseJson(std::string_view json) {
  T target{};
  RETURN_IF_ERROR(ReadJson(json, target));
  return target;
}

bool IsValidJson(std::string_view json);

// Writes fields in declared order and map keys sorted. An empty list is [], an absent optional
// null. NaN and the infinities are errors.
Result<std::string> ToJson(ConstRef source, JsonOptions options = {});

// The form in which services answer a failure.
RECORD(LocalizedError) = {
    FIELD(Norwegian, "no_NB"),
    FIELD(English, "en"),
};

}  // namespace ovra
