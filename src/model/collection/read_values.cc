/*
 * Turns the stored entry of an attribute into the type that the caller asks for. A read by name
 * goes through ReadStrictly or ReadQuietly to Read, which finds the entry with valueForAttrId and
 * hands it to one of the converters. Three outcomes travel back: an error, an empty optional for
 * no value, or the value itself. The strict path passes them on, while the quiet path folds the
 * first two into T{}. Global ids take a path of their own, from ValueForFieldID straight to the
 * kinds of value, so that a missing entry and a wrong kind get separate messages.
 */
#include "model/collection/read_values.h"

#include <utility>

#include "base/error/kinds.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/parse.h"

namespace ovra::model {
namespace {

template <typename T>
using Reading = Result<std::optional<T>>;

// Each of these is one column of the table in the header. `name` is the attribute's.
template <typename T>
using Conversion = Reading<T> (*)(const pb::PBValue& entry, std::string_view name);

Reading<std::string> AsText(const pb::PBValue& entry, std::string_view) {
  if (entry.has_stringval()) return entry.stringval();
  if (entry.has_intval()) return std::to_string(entry.intval());
  // This rounds to the nearest whole number, with halves going to the even one: 2.5 gives "2", 3.5
  // gives "4" and -0.4 gives "-0".
  if (entry.has_doubleval()) return Sprintf("%.0f", entry.doubleval());
  return std::nullopt;
}

// The number reader's errors quote the text, which is what a user typed and may be a name: these
// name the attribute instead.
Reading<int64_t> AsInt(const pb::PBValue& entry, std::string_view name) {
  if (entry.has_intval()) return entry.intval();
  // The getter gives "" when the entry holds another kind, so a double, bytes, a table or a list
  // leaves here as no value, just as an empty text does.
  if (entry.stringval().empty()) return std::nullopt;
  const Result<int64_t> number = text::ParseInt(entry.stringval());
  if (!number) return Errorf("the text of %s is no integer", name);
  return *number;
}

Reading<bool> AsBool(const pb::PBValue& entry, std::string_view) {
  if (!entry.has_intval()) return std::nullopt;
  // This is a comparison with 1 and not a test for non-zero: a stored 2 reads as false.
  return std::optional(entry.intval() == 1);
}

Reading<double> AsDouble(const pb::PBValue& entry, std::string_view name) {
  if (entry.has_doubleval()) return entry.doubleval();
  // Integers beyond 2^53 may lose their last digits here: 9007199254740993 becomes
  // 9007199254740992.
  if (entry.has_intval()) return static_cast<double>(entry.intval());
  // This must come before the test for empty text. A table or bytes entry also has an empty
  // stringval() and would otherwise read as 0 instead of failing.
  if (!entry.has_stringval()) return Errorf("unexpected value type for attribute %s", name);
  if (entry.stringval().empty()) return 0.0;
  // "nan" and "inf" read as numbers, and one of them would spoil every sum that it went into.
  const Result<double> number = text::ParseFiniteDouble(entry.stringval());
  if (!number) return Errorf("the text of %s is no number", name);
  return *number;
}

// The integer case is settled first because a stored 0 counts as filled in, whereas a double of 0
// does not. For the other kinds, a getter gives its empty default unless the entry holds that
// kind, so the chain of alternatives tests just the kind that is there.
Reading<bool> AsFilledIn(const pb::PBValue& entry, std::string_view name) {
  if (entry.has_intval()) {
    return std::optional(!name.ends_with("_Boolean") || entry.intval() == 0 || entry.intval() == 1);
  }
  return std::optional(!entry.stringval().empty() || entry.doubleval() > 0 ||
                       !entry.blobval().empty() || !entry.stringlistval().values().empty());
}

template <typename T>
Reading<T> Read(const Collection& col, const pb::PBValues& values, int32_t field_id,
                std::string_view name, Conversion<T> convert) {
  // A missing entry and an entry without a value both arrive as null, so a converter is called
  // with an entry that holds something. The lookup goes by id; the name serves the converters'
  // messages and the "_Boolean" rule.
  ASSIGN_OR_RETURN(const pb::PBValue* entry, valueForAttrId(col, values, field_id));
  if (entry == nullptr) return std::nullopt;
  return convert(*entry, name);
}

template <typename T>
Reading<T> ReadStrictly(const Collection& col, const pb::PBValues& values, std::string_view name,
                        Conversion<T> convert) {
  // The name is resolved before the values are looked at, so an unknown attribute is reported as
  // such even for a feature without entries.
  ASSIGN_OR_RETURN(const int32_t field_id, col.IdForAttributeName(name));
  return Read(col, values, field_id, name, convert);
}

// Asking for an attribute that the collection lacks is routine, so no error is built for that.
template <typename T>
T ReadQuietly(const Collection& col, const pb::PBValues& values, std::string_view name,
              Conversion<T> convert, log::Level level = log::Level::kWarn,
              FormatString<std::string_view, Error> failure = "Unable to get %v: %v") {
  const pb::PBField* field = col.FieldForName(name);
  // Returning before Read also keeps the log quiet when the feature has no entries and the
  // attribute is unknown.
  if (field == nullptr) return T{};
  Reading<T> reading = Read(col, values, field->fieldid(), name, convert);
  // A reading without an error may still be an empty optional. That becomes T{} without a log
  // line, since a missing value is no failure.
  if (reading) return std::move(*reading).value_or(T{});
  // A caller's own failure format receives the attribute's name first and the error second.
  log::Write(level, Sprintf(failure, name, reading.error()));
  return T{};
}

}  // namespace

// The scan stops at the first match, even if that entry holds no value and a later one with the
// same id does. The pointer leads into `values` and must not outlive it.
const pb::PBValue* ValueForFieldID(const pb::PBValues& values, int32_t field_id) {
  for (const pb::PBValue& entry : values.values()) {
    if (entry.fieldid() == field_id) return &entry;
  }
  return nullptr;
}

pb::PBValue* MutableValueForFieldID(pb::PBValues& values, int32_t field_id) {
  // The cast only takes back the const that the call added, as `values` came in mutable.
  return const_cast<pb::PBValue*>(ValueForFieldID(values, field_id));
}

std::string_view ValueKindName(const pb::PBValue& entry) {
  switch (entry.value_case()) {
    case pb::PBValue::kStringVal:
      return "text";
    case pb::PBValue::kIntVal:
      return "int64";
    case pb::PBValue::kDoubleVal:
      return "double";
    case pb::PBValue::kBlobVal:
      return "bytes";
    case pb::PBValue::kTableVal:
      return "table";
    case pb::PBValue::kStringListVal:
      return "text list";
    default:
      return "null";
  }
}

Result<const pb::PBValue*> valueForAttrId(const Collection& col, const pb::PBValues& values,
                                          int32_t field_id) {
  // No entries at all is an error, but a non-empty list that merely lacks a known attribute gives
  // null further down.
  if (values.values().empty()) return Errorf("valueForAttrId: attrs is nil");
  const pb::PBValue* entry = ValueForFieldID(values, field_id);
  // The collection is asked only when no entry matched. An entry whose id the collection does not
  // know is therefore still returned.
  if (entry == nullptr && col.FieldForId(field_id) == nullptr) {
    return Errorf("ValueForAttrID: Unknown attribute id %d", field_id);
  }
  return HoldsValue(entry) ? entry : nullptr;
}

Result<const pb::PBValue*> valueForAttrName(const Collection& col, const pb::PBValues& values,
                                            std::string_view name) {
  ASSIGN_OR_RETURN(const int32_t field_id, col.IdForAttributeName(name));
  return valueForAttrId(col, values, field_id);
}

Result<pb::PBValue> PBValueForAttrId(const Collection& col, const pb::PBValues& values,
                                     int32_t field_id) {
  ASSIGN_OR_RETURN(const pb::PBValue* entry, valueForAttrId(col, values, field_id));
  pb::PBValue copy = entry != nullptr ? *entry : pb::PBValue();
  // Set last, because a freshly made entry has no id, and an attribute without a value must still
  // say which field it stands for.
  copy.set_fieldid(field_id);
  return copy;
}

Result<pb::PBValue> PBValueForAttrName(const Collection& col, const pb::PBValues& values,
                                       std::string_view name) {
  ASSIGN_OR_RETURN(const int32_t field_id, col.IdForAttributeName(name));
  ASSIGN_OR_RETURN(pb::PBValue copy, PBValueForAttrId(col, values, field_id));
  copy.clear_fieldid();
  return copy;
}

Reading<std::string> StringValueForAttrName(const Collection& col, const pb::PBValues& values,
                                            std::string_view name) {
  return ReadStrictly(col, values, name, AsText);
}

Reading<int64_t> IntValueForAttrName(const Collection& col, const pb::PBValues& values,
                                     std::string_view name) {
  return ReadStrictly(col, values, name, AsInt);
}

Reading<bool> BoolValueForAttrName(const Collection& col, const pb::PBValues& values,
                                   std::string_view name) {
  return ReadStrictly(col, values, name, AsBool);
}

Reading<double> DoubleValueForAttrName(const Collection& col, const pb::PBValues& values,
                                       std::string_view name) {
  return ReadStrictly(col, values, name, AsDouble);
}

std::string StringValueForAttrNameNoErr(const Collection& col, const pb::PBValues& values,
                                        std::string_view name) {
  return ReadQuietly(col, values, name, AsText, log::Level::kInfo,
                     "Unable to get value for attribute %v: %v");
}

int64_t IntValueForAttrNameNoErr(const Collection& col, const pb::PBValues& values,
                                 std::string_view name) {
  return ReadQuietly(col, values, name, AsInt);
}

bool BoolValueForAttrNameNoErr(const Collection& col, const pb::PBValues& values,
                               std::string_view name) {
  return ReadQuietly(col, values, name, AsBool);
}

double DoubleValueForAttrNameNoErr(const Collection& col, const pb::PBValues& values,
                                   std::string_view name) {
  return ReadQuietly(col, values, name, AsDouble, log::Level::kError,
                     "Unable to get double value for %v: %v");
}

double DecimalValueForAttrNameNoErr(const Collection& col, const pb::PBValues& values,
                                    std::string_view name) {
  // The two steps fail differently: a failed read is logged by the text reader, but text that is
  // no finite number, such as "1,5", becomes 0 without a log line.
  return text::ParseFiniteDouble(StringValueForAttrNameNoErr(col, values, name)).value_or(0);
}

bool HasValueNoErr(const Collection& col, const pb::PBValues& values, std::string_view name) {
  // An attribute without a value never reaches AsFilledIn and is false through T{}. A feature
  // without entries is false too, but logs a warning.
  return ReadQuietly(col, values, name, AsFilledIn);
}

Result<std::string> GlobalIdFromValues(const Collection& col, const pb::PBValues& values) {
  ASSIGN_OR_RETURN(const int32_t field_id, col.IdForAttributeName(col.GlobalIdField));
  if (values.values().empty()) return NewEmptyResult("no attributes to set globalId");
  // The entry is fetched without regard to whether it holds a value, so an unset one passes the
  // null check and ends in the last message as "got null".
  const pb::PBValue* entry = ValueForFieldID(values, field_id);
  if (entry == nullptr) {
    return log::FailureMsgf("Unable to find global id '%v' in this feature's attribute list for %v",
                            col.GlobalIdField, col.Name);
  }
  if (entry->has_stringval()) return entry->stringval();
  if (entry->has_intval()) return std::to_string(entry->intval());
  // A double is refused rather than rounded, since 4.2 would otherwise turn into the id "4".
  return log::FailureMsgf("Global id field %v expected string, got %v", col.GlobalIdField,
                          ValueKindName(*entry));
}

std::string GlobalIdFromValuesNoErr(const Collection& col, const pb::PBValues& values) {
  Result<std::string> global_id = GlobalIdFromValues(col, values);
  // A NoOpError, as for a collection without the global id attribute, gives "" without a warning.
  if (!global_id && !global_id.error().As<NoOpError>()) {
    log::Warnf("Unable to get global id for %v: %v", col.Name, global_id.error());
  }
  return std::move(global_id).value_or("");
}

}  // namespace ovra::model
