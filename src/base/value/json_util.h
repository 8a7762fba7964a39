// Conversions that go through JSON, and JSON in the log. A source is a record, a Value, or anything
// else that a record may hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/format/format.h"
#include "base/value/json.h"

namespace ovra {

// Writes the source as JSON and reads that into the target.
Status JSONCopy(ConstRef source, Ref target);

// The source's JSON as an untyped value: JSON keys, and every number a double.
Result<Value> ToJsonValue(ConstRef source);

// The same for a source that must be an object, or a list of objects. Null gives an empty one.
Result<ValueMap> StructToMap(ConstRef source);
Result<ValueMap> NewMapFromAny(ConstRef source);
Result<std::vector<ValueMap>> StructToArrMap(ConstRef source);

// Compact JSON with "<", ">" and "&" as they are, and a line feed after it.
Result<std::string> ToJsonNoEscape(ConstRef source);

// JSON indented with tabs, or a sentence that says why there is none.
std::string DebugStruct(ConstRef source);

// Logs the label and the first 2000 bytes of the JSON, cut at a character's start, at DEBUG.
void JSONDump(ConstRef source, std::string_view label);

// Logs the label and all of the JSON at WARN.
void JSONDumpWarn(ConstRef source, std::string_view label);

// The same two, with a label that is formatted.
template <class First, class... Rest>
void JSONDump(ConstRef source, FormatString<First, Rest...> format, const First& first,
              const Rest&... rest) {
  JSONDump(source, Sprintf(format, first, rest...));
}
template <class First, class... Rest>
void JSONDumpWarn(ConstRef source, FormatString<First, Rest...> format, const First& first,
                  const Rest&... rest) {
  JSONDumpWarn(source, Sprintf(format, first, rest...));
}

}  // namespace ovra
