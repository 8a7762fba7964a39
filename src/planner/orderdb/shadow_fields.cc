#include "planner/orderdb/shadow_fields.h"

#include <string>
#include <utility>
#include <vector>

#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "base/value/json.h"

namespace ovra::orderdb {
namespace {

struct LegacyPrefix {
  std::string_view legacy;
  std::string_view current;
};
constexpr LegacyPrefix kLegacyPrefixes[] = {{"forwarded", "forwardNotice"}};

// The reading keeps any year, where a Time holds only the years 1678 to 2262: an open end such as
// 9999-12-31 is its own date, not the last instant that a Time can hold.
std::optional<oqtime::Civil> ShadowDateReading(std::string_view text) {
  using namespace oqtime;
  for (const std::string_view layout : {kRfc3339, kDateTTime, kDateOnly}) {
    if (Result<Civil> parsed = ParseCivil(layout, text, Zone::Utc())) return *std::move(parsed);
  }
  return std::nullopt;
}

// Seconds since 1970 with the fraction; the zero time is 0.
double EpochSeconds(const oqtime::Civil& reading) {
  const int64_t whole = reading.Unix();
  if (whole == oqtime::Civil().Unix() && reading.nanosecond == 0) return 0;
  return static_cast<double>(whole) + static_cast<double>(reading.nanosecond) / 1e9;
}

}  // namespace

std::optional<Time> parseShadowDate(std::string_view text) {
  const std::optional<oqtime::Civil> civil = ShadowDateReading(text);
  if (!civil) return std::nullopt;
  return civil->ToTime();
}

bool hasLegacyPrefixKey(std::string_view key, std::string_view prefix) {
  if (!key.starts_with(prefix) || key.size() == prefix.size()) return false;
  const text::DecodedChar next = text::DecodeChar(key.substr(prefix.size()));
  return next.valid && text::IsUpper(next.code);
}

std::optional<ValueMap> ExtractShadowFieldsMap(
    const std::optional<rireroro::AdditionalFields>& fields) {
  if (!fields) return std::nullopt;
  ValueMap shadow;
  for (const auto& [key, value] : *fields) {
    if (value.IsNull() || key.starts_with('_')) continue;  // System attributes are not shadowed.
    if (const bool* flag = value.IfBool()) {
      shadow[key + "_Boolean"] = *flag ? 1 : 0;
    } else if (const std::string* text = value.IfText()) {
      if (const std::optional<oqtime::Civil> date = ShadowDateReading(*text)) {
        shadow[key + "_Date"] = EpochSeconds(*date);
      } else {
        shadow[key] = *text;
      }
    } else if (value.IfMap() || value.IfList() || value.IfTextList()) {
      if (Result<std::string> json = ToJson(value)) shadow[key] = *std::move(json);
    } else {
      shadow[key] = value;
    }
  }

  // Copies under the current names of keys that still have an old one.
  std::vector<std::pair<std::string, Value>> copies;
  for (const auto& [key, value] : shadow) {
    for (const LegacyPrefix& prefix : kLegacyPrefixes) {
      if (!hasLegacyPrefixKey(key, prefix.legacy)) continue;
      std::string renamed = std::string(prefix.current) + key.substr(prefix.legacy.size());
      if (!shadow.contains(renamed)) copies.emplace_back(std::move(renamed), value);
    }
  }
  for (auto& [key, value] : copies) shadow.insert_or_assign(std::move(key), std::move(value));
  return shadow;
}

}  // namespace ovra::orderdb
