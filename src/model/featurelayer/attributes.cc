/*
 * Reads single values out of an attribute map and prints the whole map on one line. The typed
 * getters start from GetValue(), which gives a shared null for a missing name, so an absent
 * attribute and a null one read alike. Numbers are converted directly, and everything else goes
 * through LeadingNumber(), where unreadable text becomes 0. ObjectID() is the strict reader: it
 * returns an error instead of falling back to 0.
 */
#include "model/featurelayer/attributes.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json_util.h"
#include "base/value/number.h"

namespace ovra::featurelayer {
namespace {

// The decimal number that the text starts with, after any white space; else 0.
template <typename Number>
Number LeadingNumber(std::string_view source) {
  source = text::TrimSpace(source);
  const bool has_sign = source.starts_with('+') || source.starts_with('-');
  const std::string_view magnitude = source.substr(has_sign ? 1 : 0);
  // Keeps out a second sign, and words that start like "inf" or "nan".
  if (magnitude.empty() || !(text::IsAsciiDigit(magnitude[0]) || magnitude[0] == '.')) return 0;
  // std::from_chars() takes a minus sign but no plus, so the plus is dropped: " +42 stk" is read
  // from "42 stk" and gives 42.
  if (source.starts_with('+')) source = magnitude;
  Number number = 0;
  const auto read = std::from_chars(source.data(), source.data() + source.size(), number);
  // Text after the number is ignored. A number out of range gives 0 and not the nearest limit, and
  // so does a lone ".".
  return read.ec == std::errc() ? number : 0;
}

}  // namespace

std::string Description(const FeatureAttributes& attributes) {
  const Result<ValueMap> plain = NewMapFromAny(attributes);
  if (!plain) return plain.error().text();
  std::vector<std::string> parts;
  for (const auto& [name, value] : *plain) {
    const std::string printed = value.String();
    if (!printed.empty() && printed != "<nil>") parts.push_back(name + ": " + printed);
  }
  // Sorting the finished "name: value" parts keeps the line independent of the map's own order.
  std::ranges::sort(parts);
  return text::Join(parts, ", ");
}

Result<int64_t> ObjectID(const FeatureAttributes& attributes) {
  // Walks all entries because find() would miss other letter cases. A match that is no number is
  // logged and passed over, so a second spelling can still supply the id.
  for (const auto& [name, value] : attributes) {
    if (!text::EqualFold(name, "objectid")) continue;
    if (const auto id = value.Number()) return TruncateToInt64(*id);
    // Attributes may hold an owner's name or phone number: the line shows only their names.
    TextList names;
    for (const auto& entry : attributes) names.push_back(entry.first);
    log::Warnf("Attributes %v has bad type object id %T", names, value);
  }
  return Errorf("attributes missing objectid");
}

const Value& GetValue(const FeatureAttributes& attributes, std::string_view name) {
  // Created once and never destroyed, so the reference stays valid until the program ends. A found
  // value is a reference into the map and lives only as long as that entry.
  static const Value& null = *new Value();
  const auto found = attributes.find(name);
  return found != attributes.end() ? found->second : null;
}

int64_t GetIntValue(const FeatureAttributes& attributes, std::string_view name) {
  const Value& value = GetValue(attributes, name);
  if (const int64_t* number = value.IfInt()) return *number;
  if (const double* number = value.IfDouble()) return TruncateToInt64(*number);
  return LeadingNumber<int64_t>(value.AsText());
}

double GetDoubleValue(const FeatureAttributes& attributes, std::string_view name) {
  const Value& value = GetValue(attributes, name);
  if (const auto number = value.Number()) return *number;
  return LeadingNumber<double>(value.AsText());
}

std::string GetStringValue(const FeatureAttributes& attributes, std::string_view name) {
  const Value& value = GetValue(attributes, name);
  return value.IsNull() ? std::string() : value.String();
}

}  // namespace ovra::featurelayer
