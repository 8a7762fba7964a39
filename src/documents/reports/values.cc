/*
 * Turns the stored values of a feature into the texts that a report prints. FeatureValueMap looks
 * up the field of each entry by id through FieldsById and files the value under the field's name,
 * with choices already named and translated; DisplayText later reads that map and formats numbers
 * by the suffix of the name. Language matters in both steps, so both need the same one or the page
 * mixes languages. Titles and field order are worked out separately, from the field definitions
 * alone.
 */
#include "documents/reports/values.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <unordered_set>

#include "base/format/format.h"
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/text/strings.h"

namespace ovra::reports {
namespace {

bool IsEnglish(std::string_view language) { return language == "en"; }

// The key is the original text itself, such as an alias or a choice's name. The first match wins,
// null means untranslated, and the pointer is into `field` and lives no longer than it.
const std::string* FindTranslation(const pb::PBField& field, std::string_view language,
                                   std::string_view key) {
  for (const pb::PBTranslation& translation : field.translations()) {
    if (translation.language() == language && translation.key() == key) {
      return &translation.value();
    }
  }
  return nullptr;
}

using Choices = google::protobuf::RepeatedPtrField<pb::PBCodedValue>;

// The name shown for a stored value.
const std::string* FindNameOf(const Choices& entries, std::string_view value) {
  for (const pb::PBCodedValue& entry : entries) {
    if (entry.value() == value) return &entry.name();
  }
  return nullptr;
}

const std::string* FindValueNamed(const Choices& entries, std::string_view name) {
  for (const pb::PBCodedValue& entry : entries) {
    if (entry.name() == name) return &entry.value();
  }
  return nullptr;
}

// A chosen part as the forms show it. A choice stores its value and shows its name, so a part
// that is a suggested or coded value becomes that choice's name; a part that is none keeps being
// read as a name, replaced by its suggested value and then by its coded value.
std::string ShownChoice(const pb::PBField& field, std::string part) {
  // Looking for a stored value comes first, so a part that is both one choice's value and
  // another's name is taken as the value.
  if (const std::string* name = FindNameOf(field.suggestedvalues(), part)) return *name;
  if (const std::string* name = FindNameOf(field.codedvalues(), part)) return *name;
  if (const std::string* found = FindValueNamed(field.suggestedvalues(), part)) part = *found;
  // Looks up what the line above produced, so the two steps chain: part A with a suggested value B
  // becomes C when a coded value named B holds C.
  if (const std::string* found = FindValueNamed(field.codedvalues(), part)) part = *found;
  return part;
}

bool HasChoices(const pb::PBField& field) {
  return !field.codedvalues().empty() || !field.suggestedvalues().empty();
}

// Each chosen part is shown by its choice's name, then by its translation.
std::string ShownChoices(const pb::PBField& field, std::span<const std::string_view> pieces,
                         std::string_view language) {
  std::vector<std::string> parts;
  parts.reserve(pieces.size());
  for (std::string_view piece : pieces) {
    std::string part = ShownChoice(field, std::string(text::TrimSpace(piece)));
    // Runs after the choice is resolved, so translations must be keyed by the shown name, not by
    // the stored code.
    if (const std::string* found = FindTranslation(field, language, part)) part = *found;
    parts.push_back(std::move(part));
  }
  return text::Join(parts, ", ");
}

std::string ShownText(const pb::PBField& field, const std::string& text,
                      std::string_view language) {
  // Free text returns untouched: a comma in it does not split it, and no translation is sought.
  if (!HasChoices(field)) return text;
  std::string_view separator = field.multiplechoiceseparator();
  // Affects only the splitting. With ";" as separator, "b;a" is still shown as "b, a".
  if (separator.empty()) separator = ",";
  const std::vector<std::string_view> pieces = text::SplitViews(text, separator);
  return ShownChoices(field, pieces, language);
}

// The texts of a list, joined as the parts of a multiple choice are.
std::string ShownList(const pb::PBField& field, const pb::PBStringList& list,
                      std::string_view language) {
  // Views into the list's own strings, which outlive this call. Items are not split further, so
  // one that contains a comma stays a single choice.
  const std::vector<std::string_view> pieces(list.values().begin(), list.values().end());
  if (!HasChoices(field)) return text::Join(pieces, ", ");
  return ShownChoices(field, pieces, language);
}

Value ReportValueOf(const pb::PBField& field, const pb::PBValue& entry, std::string_view language) {
  switch (entry.value_case()) {
    case pb::PBValue::kDoubleVal:
      return entry.doubleval();
    case pb::PBValue::kIntVal:
      return entry.intval();
    case pb::PBValue::kBlobVal:
      log::Errorf("Don't know how to handle blob value of field %v", field.name());
      return "";
    case pb::PBValue::kStringVal:
      return ShownText(field, entry.stringval(), language);
    case pb::PBValue::kStringListVal:
      return ShownList(field, entry.stringlistval(), language);
    default:
      // Null keeps the field in the map without a text; DisplayText shows it as empty and logs
      // nothing.
      return nullptr;
  }
}

}  // namespace

// Keeps pointers into `fields`, which must outlive this index and stay unchanged. Sorting the
// message afterwards could leave an id pointing at another field, so SortInReportOrder belongs
// before this.
FieldsById::FieldsById(const pb::PBFields& fields) {
  sorted_.reserve(fields.fields_size());
  for (const pb::PBField& field : fields.fields()) sorted_.emplace_back(field.fieldid(), &field);
  // Stable, so of two fields with the same id the first in the message stays first, and that is
  // the one Find returns.
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

const pb::PBField* FieldsById::Find(int32_t field_id) const {
  const auto found =
      std::lower_bound(sorted_.begin(), sorted_.end(), field_id,
                       [](const auto& entry, int32_t id) { return entry.first < id; });
  // The search stops at the first id that is not smaller, which need not be the one wanted: with
  // ids 2 and 5, a search for 3 stops at 5 and gives null.
  return found != sorted_.end() && found->first == field_id ? found->second : nullptr;
}

ValueMap FeatureValueMap(const FieldsById& fields, const pb::PBValues& values,
                         std::string_view language) {
  ValueMap map;
  // Of a field that a row holds twice, the first entry is the feature's value, the one that its
  // form shows and edits; a later one is not reported.
  std::unordered_set<int32_t> seen;
  for (const pb::PBValue& entry : values.values()) {
    // The first entry counts even when it is null, so a later one with a value does not fill the
    // gap.
    if (!seen.insert(entry.fieldid()).second) continue;
    const pb::PBField* field = fields.Find(entry.fieldid());
    if (field == nullptr) continue;
    // Two different fields may share a name; the later entry then replaces the earlier.
    map.insert_or_assign(field->name(), ReportValueOf(*field, entry, language));
  }
  return map;
}

std::string DisplayText(const ValueMap& values, std::string_view name, std::string_view language) {
  // For "owner.name", a map under "owner" is searched for "name". If "owner" holds no map, the
  // whole dotted text is tried as an ordinary key below.
  if (const text::CutResult path = text::Cut(name, "."); path.found) {
    const auto nested = values.find(path.before);
    if (nested != values.end() && nested->second.IfMap() != nullptr) {
      return DisplayText(*nested->second.IfMap(), path.after, language);
    }
  }
  const auto found = values.find(name);
  if (found == values.end()) return "";
  const Value& value = found->second;
  if (const std::string* text = value.IfText()) return *text;
  if (const double* number = value.IfDouble()) {
    // The suffix counts only for doubles here, as "_Boolean" does only for integers: an integer in
    // a "_Date" field prints as a plain number, and 1.0 in a "_Boolean" field as "1.00".
    if (name.ends_with("_Date")) {
      return oqtime::DeviceLocationSortableDateWithSecondsFromEpoch(*number);
    }
    return Sprintf("%.2f", *number);
  }
  if (const int64_t* number = value.IfInt()) {
    if (!name.ends_with("_Boolean")) return std::to_string(*number);
    // Only 1 is a yes; 0, 2 and negative numbers all print as no.
    if (*number == 1) return IsEnglish(language) ? "Yes" : "Ja";
    return IsEnglish(language) ? "No" : "Nei";
  }
  if (!value.IsNull()) log::Error("Unknown type in the reportGenerator");
  return "";
}

std::string TranslatedAlias(const pb::PBField& field, std::string_view language) {
  const std::string* translated = FindTranslation(field, language, field.alias());
  return translated != nullptr ? *translated : field.alias();
}

void SortInReportOrder(pb::PBFields& fields) {
  const auto order_key = [](const pb::PBField& field) -> int64_t {
    // A sortix of -1 means none is set, and the field id stands in. The factor and the added 1
    // settle ties between the two kinds: id 2 gives 20, sortix 2 gives 21 and id 3 gives 30.
    // Widening to 64 bits keeps the product from overflowing.
    return field.sortix() != -1 ? 10 * int64_t{field.sortix()} + 1 : 10 * int64_t{field.fieldid()};
  };
  auto& list = *fields.mutable_fields();
  // Section decides first, then the key; fields equal in both keep their order in the message.
  std::stable_sort(list.begin(), list.end(), [&](const pb::PBField& a, const pb::PBField& b) {
    if (a.section() != b.section()) return a.section() < b.section();
    return order_key(a) < order_key(b);
  });
}

}  // namespace ovra::reports
