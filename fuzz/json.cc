// JSON into untyped values and into records: the deployment's settings, which have texts,
// numbers, lists, maps and optionals, and the form in which services answer a failure.
#include <cstdint>
#include <string_view>
#include <tuple>

#include "base/settings/settings.h"
#include "base/value/json.h"
#include "base/value/json_document.h"
#include "base/value/json_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ovra;
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  std::ignore = IsValidJson(json);
  std::ignore = JsonDocument::Parse(json);
  if (const auto value = ParseJson(json)) std::ignore = ToJson(*value);
  if (const auto settings = ParseJson<Settings>(json)) {
    std::ignore = ToJson(*settings);
    std::ignore = ToJsonValue(*settings);
  }
  std::ignore = ParseJson<LocalizedError>(json);
  return 0;
}
