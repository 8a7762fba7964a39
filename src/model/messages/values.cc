/*
 * Reads single attribute values as text or number and changes them in place. The readers test one
 * kind after another and fall back to an empty text or 0. The setters find the entry by field id,
 * check that it holds the right kind and write only then, so a failed call leaves the values as
 * they were.
 */
#include "model/messages/values.h"

#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/number.h"
#include "schema/wire/wire.h"

namespace ovra::model {
namespace {

// Every comma is taken as a decimal point, so "12,5" is 12.5 and "1,234" is 1.234.
double NumberInText(std::string_view decimal) {
  const Result<double> number = text::ParseDouble(text::ReplaceAll(decimal, ",", "."));
  // A word such as "nan" or "inf" is no number, and would spoil every sum that it joins.
  if (number) return std::isfinite(*number) ? *number : 0;
  // The end of the error text is what tells a number too large for a double from a word. "-1e999"
  // thus becomes minus infinity and "mye" 0, which makes this depend on the parser's wording.
  if (!number.error().text().ends_with("out of range")) return 0;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  return decimal.starts_with('-') ? -kInfinity : kInfinity;
}

}  // namespace

std::string PrettyPrint(const pb::PBValue& entry) {
  if (entry.has_stringval()) return entry.stringval();
  if (entry.has_blobval()) return entry.blobval();
  if (entry.has_doubleval()) return FormatDouble(entry.doubleval());
  if (entry.has_intval()) return std::to_string(entry.intval());
  // A null value gives the empty text without a log line; a table or list is logged.
  if (HoldsValue(&entry)) log::Errorf("Unknown PBValue type %v", ValueKindName(entry));
  return "";
}

double FloatValue(const pb::PBValue& entry) {
  if (entry.has_stringval()) return NumberInText(entry.stringval());
  if (entry.has_blobval()) return NumberInText(entry.blobval());
  if (entry.has_doubleval()) return entry.doubleval();
  // Integers beyond 2^53 may lose their last digits in a double.
  if (entry.has_intval()) return static_cast<double>(entry.intval());
  log::Warnf("Unable to read a value of type %v as a number", ValueKindName(entry));
  return 0;
}

const pb::PBValue* ValueForField(const pb::PBValues& values, const pb::PBField& field) {
  return ValueForFieldID(values, field.fieldid());
}

Status SetStringValue(pb::PBValues& values, int32_t field_id, std::string text) {
  pb::PBValue* entry = MutableValueForFieldID(values, field_id);
  if (entry == nullptr) {
    return Errorf("unable to set string value for fieldId %v (field not found)", field_id);
  }
  // An entry that holds null counts as the wrong kind too, so this cannot fill in an unset field.
  if (!entry->has_stringval()) {
    return Errorf("field %v is not string type, but %v", field_id, ValueKindName(*entry));
  }
  entry->set_stringval(std::move(text));
  return {};
}

Result<int64_t> Increment(pb::PBValues& values, int32_t field_id) {
  return AddInt(values, field_id, 1);
}

Result<int64_t> AddInt(pb::PBValues& values, int32_t field_id, int64_t amount) {
  pb::PBValue* entry = MutableValueForFieldID(values, field_id);
  if (entry == nullptr) {
    return Errorf("unable to increment value for fieldId %v (field not found)", field_id);
  }
  if (!entry->has_intval()) {
    return Errorf("unable to increment value for field %v type %v", field_id,
                  ValueKindName(*entry));
  }
  // Stops at the limits of int64_t, as signed overflow is undefined: 2 plus INT64_MAX stays
  // INT64_MAX. The caller gets the stored sum.
  entry->set_intval(SaturatingAdd(entry->intval(), amount));
  return entry->intval();
}

Status AddFloat(pb::PBValues& values, int32_t field_id, double amount) {
  pb::PBValue* entry = MutableValueForFieldID(values, field_id);
  if (entry == nullptr) {
    return Errorf("unable to add float value for fieldId %v (field not found)", field_id);
  }
  if (!entry->has_doubleval()) {
    return Errorf("unable to increment float value for field %v type %v", field_id,
                  ValueKindName(*entry));
  }
  entry->set_doubleval(entry->doubleval() + amount);
  return {};
}

std::vector<int32_t> FieldIdDuplicates(const pb::PBValues& values) {
  std::unordered_set<int32_t> seen;
  std::vector<int32_t> repeats;
  for (const pb::PBValue& entry : values.values()) {
    // The first entry of an id is not listed: ids 3, 5, 3, 3 give 3, 3.
    if (!seen.insert(entry.fieldid()).second) repeats.push_back(entry.fieldid());
  }
  return repeats;
}

bool ProtoEquals(const google::protobuf::Message* a, const google::protobuf::Message* b) {
  // With at least one null, the pointers are equal only if both are null.
  if (a == nullptr || b == nullptr) return a == b;
  const Result<std::string> a_bytes = wire::Encode(*a);
  const Result<std::string> b_bytes = wire::Encode(*b);
  // A failed encoding makes even a message compared with itself unequal.
  return a_bytes && b_bytes && *a_bytes == *b_bytes;
}

}  // namespace ovra::model
