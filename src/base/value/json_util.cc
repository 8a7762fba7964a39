/*
 * Conversions here go by way of JSON text: the source is written out and parsed into the target,
 * so JSON keys decide what lands where. The log helpers share Dump(), which writes a source as
 * JSON, cuts that to a byte limit and logs it behind a label.
 */
#include "base/value/json_util.h"

#include "base/log/log.h"
#include "base/text/utf8.h"

namespace ovra {
namespace {

// Limits the JSON alone; the label comes on top of it.
constexpr size_t kDebugDumpBytes = 2000;

template <class T>
Result<T> CopyAs(ConstRef source) {
  T target;
  RETURN_IF_ERROR(JSONCopy(source, target));
  return target;
}

void Dump(log::Level level, ConstRef source, std::string_view label, size_t limit) {
  const auto json = ToJson(source);
  // What cannot be written may hold a name or what the user typed: the line gives the cause alone.
  if (!json) return log::Warnf("Unable to dump json of %v: %v", label, json.error());
  log::Write(level, Sprintf("%v %v", label, text::TruncateUtf8(*json, limit)));
}

}  // namespace

Status JSONCopy(ConstRef source, Ref target) {
  // The text is parsed again at once, so HTML escapes would only make it longer.
  ASSIGN_OR_RETURN(const std::string json, ToJson(source, {.escape_html = false}));
  return ReadJson(json, target);
}

Result<Value> ToJsonValue(ConstRef source) { return CopyAs<Value>(source); }
Result<ValueMap> StructToMap(ConstRef source) { return CopyAs<ValueMap>(source); }
Result<ValueMap> NewMapFromAny(ConstRef source) { return StructToMap(source); }

Result<std::vector<ValueMap>> StructToArrMap(ConstRef source) {
  return CopyAs<std::vector<ValueMap>>(source);
}

Result<std::string> ToJsonNoEscape(ConstRef source) {
  ASSIGN_OR_RETURN(std::string json, ToJson(source, {.escape_html = false}));
  json += '\n';
  return json;
}

std::string DebugStruct(ConstRef source) {
  auto json = ToJson(source, {.indent = "\t"});
  return json ? *std::move(json) : Sprintf("Unable to log struct: %v", json.error());
}

void JSONDump(ConstRef source, std::string_view label) {
  Dump(log::Level::kDebug, source, label, kDebugDumpBytes);
}

void JSONDumpWarn(ConstRef source, std::string_view label) {
  // npos is the largest size_t, so no JSON is long enough to be cut.
  Dump(log::Level::kWarn, source, label, std::string_view::npos);
}

}  // namespace ovra
