/*
 * Reads, edits, copies and aggregates feature messages, in which field definitions and values are
 * kept apart and linked by field id. Access by name therefore takes two steps, from the name to
 * the definition and from there to the entry, and either may be missing. Slim features carry no
 * definitions, so functions over a list look the name up once in the list's shared fields, and
 * FillObject() relies on a Collection instead. The setters and FilterByStrAttributeValue() report
 * an unknown name as an error, while the sums, the maximum and the text lookups treat it as
 * nothing found.
 */
#include "model/messages/features.h"

#include <algorithm>
#include <ranges>
#include <utility>

#include "base/log/call_stack.h"
#include "base/value/number.h"
#include "model/collection/attribute_map.h"
#include "model/collection/fields.h"
#include "model/messages/report_values.h"
#include "model/messages/values.h"

namespace ovra::model {
namespace {

// The cast only undoes the const that the shared lookup adds: the field lies inside `feature`,
// which the caller handed over as mutable.
Result<pb::PBField*> MutableFieldNamed(pb::PBFeature& feature, std::string_view name) {
  const pb::PBField* field = FieldNamed(feature, name);
  if (field == nullptr) return Errorf("field %v not found in feature", name);
  return const_cast<pb::PBField*>(field);
}

const pb::PBValue* ValueToSave(const pb::PBEditFeature& edit, int32_t field_id) {
  for (const pb::PBEditField& shown : edit.includefields()) {
    // A field on show without a value ends the search with null. Falling through to the full
    // feature would bring back the value that the edit removed.
    if (shown.field().fieldid() == field_id) return shown.has_value() ? &shown.value() : nullptr;
  }
  return ValueForFieldID(edit.fullfeature(), field_id);
}

// The type of the member decides how the attribute is read. When the attribute has no value, the
// member keeps what it held before, so defaults in the record survive.
Status FillMember(const Collection& col, const pb::PBValues& values, std::string_view name,
                  Ref member) {
  if (member.kind() == TypeKind::kInt) {
    ASSIGN_OR_RETURN(const auto number, IntValueForAttrName(col, values, name));
    // SetInt() refuses a number outside the member's range, such as 1 << 40 for an int32_t, and
    // the refusal becomes an error instead of a truncated value.
    if (number && !member.SetInt(*number)) {
      return Errorf("value %v of %v does not fit %v", *number, name, member.TypeName());
    }
  } else if (bool* flag = member.If<bool>()) {
    ASSIGN_OR_RETURN(const auto read, BoolValueForAttrName(col, values, name));
    if (read) *flag = *read;
  } else if (std::string* text = member.If<std::string>()) {
    ASSIGN_OR_RETURN(auto read, StringValueForAttrName(col, values, name));
    // An optional member passes without any lookup, so its key need not exist in the collection.
    if (read) *text = *std::move(read);
  } else if (member.kind() != TypeKind::kOptional) {
    log::LogStackTrace("PBSlimFeature FillObject");
    return Errorf("unsupported type: %v", member.TypeName());
  }
  return {};
}

// The entry of each feature, of the last field with that name. Of a field that a feature holds
// twice, the first entry counts, as it does for the feature's form: a later one would count the
// feature twice in a sum.
std::vector<const pb::PBValue*> EntriesNamed(const pb::PBFeatures& features,
                                             std::string_view name) {
  const auto fields = features.fields().fields() | std::views::reverse;
  const auto field = std::ranges::find(fields, name, &pb::PBField::name);
  if (field == fields.end()) return {};

  std::vector<const pb::PBValue*> entries;
  for (const pb::PBSlimFeature& feature : features.features()) {
    // Features without an entry are left out, so the result can be shorter than the list and its
    // indexes do not match the features.
    const pb::PBValue* entry = ValueForField(feature.values(), *field);
    if (entry != nullptr) entries.push_back(entry);
  }
  return entries;
}

}  // namespace

const pb::PBField* FieldNamed(const pb::PBFeature& feature, std::string_view name) {
  return FieldNamed(feature.fields(), name);
}

const pb::PBValue* ValueForFieldID(const pb::PBFeature& feature, int32_t field_id) {
  return ValueForFieldID(feature.values(), field_id);
}

const pb::PBValue* ValueForFieldID(const pb::PBSlimFeature& feature, int32_t field_id) {
  return ValueForFieldID(feature.values(), field_id);
}

const pb::PBValue* ValueForField(const pb::PBSlimFeature& feature, int32_t field_id) {
  return ValueForFieldID(feature, field_id);
}

std::string StringForFieldNamed(const pb::PBFeature& feature, std::string_view name) {
  const pb::PBField* field = FieldNamed(feature, name);
  const pb::PBValue* entry = field ? ValueForField(feature.values(), *field) : nullptr;
  return entry ? PrettyPrint(*entry) : "";
}

Status SetValue(pb::PBFeature& feature, const Value& value, std::string_view name) {
  const pb::PBField* field = FieldNamed(feature, name);
  // The name is checked before anything is changed, so an unknown one leaves the message as it
  // was.
  if (field == nullptr) {
    return Errorf("unable to set value %v for key %v, key not found", value, name);
  }
  pb::PBValues& values = *feature.mutable_values();
  // The value is stored by field id, so a missing entry is created first. A later call finds that
  // entry and reuses it instead of adding a second.
  if (ValueForField(values, *field) == nullptr) values.add_values()->set_fieldid(field->fieldid());
  return SetValue(values, value, field->fieldid());
}

Status SetValue(pb::PBFeature& feature, Time time, std::string_view name) {
  return SetValue(feature, oqtime::ToEpochD(time), name);
}

Status SetEditingForField(pb::PBFeature& feature, std::string_view name, bool editable) {
  ASSIGN_OR_RETURN(pb::PBField* const field, MutableFieldNamed(feature, name));
  field->set_editable(editable);
  return {};
}

Status SetAliasForField(pb::PBFeature& feature, std::string_view name, std::string alias) {
  ASSIGN_OR_RETURN(pb::PBField* const field, MutableFieldNamed(feature, name));
  field->set_alias(std::move(alias));
  return {};
}

std::vector<pb::PBEditField> EditFieldsFor(const pb::PBFeature& feature,
                                           const std::vector<std::string>& names) {
  std::vector<pb::PBEditField> edit_fields;
  for (const std::string& name : names) {
    const pb::PBField* field = FieldNamed(feature, name);
    // Unknown names are dropped, so positions can shift: for "area", "x", "name" without a field
    // "x", index 1 of the result is "name".
    if (field == nullptr) continue;
    // The reference holds until the next emplace_back(), which may move the elements, so it is
    // used within this round only.
    pb::PBEditField& edit_field = edit_fields.emplace_back();
    *edit_field.mutable_field() = *field;
    if (const pb::PBValue* entry = ValueForField(feature.values(), *field)) {
      *edit_field.mutable_value() = *entry;
    }
  }
  return edit_fields;
}

pb::PBSlimFeature Slim(const pb::PBFeature& feature) {
  pb::PBSlimFeature slim;
  // Calling mutable_geometry() would create the part, so the checks keep an absent geometry or
  // absent values absent in the copy.
  if (feature.has_geometry()) *slim.mutable_geometry() = feature.geometry();
  if (feature.has_values()) *slim.mutable_values() = feature.values();
  return slim;
}

pb::PBSlimFeature Slim(const pb::PBEditFeature& edit) {
  const pb::PBFeature& full = edit.fullfeature();
  pb::PBSlimFeature slim;
  if (full.has_geometry()) *slim.mutable_geometry() = full.geometry();
  pb::PBValues& values = *slim.mutable_values();
  // The full feature's definitions drive the loop: they set the order of the saved values, and an
  // edited field whose id is not among them is not saved.
  for (const pb::PBField& field : full.fields().fields()) {
    // A null result adds no entry at all, which is how a cleared value disappears from the saved
    // feature.
    if (const pb::PBValue* entry = ValueToSave(edit, field.fieldid()))
      *values.add_values() = *entry;
  }
  return slim;
}

Status FillObject(const pb::PBSlimFeature& feature, Ref record, const Collection& col) {
  if (record.kind() != TypeKind::kRecord) return Errorf("unsupported type: %v", record.TypeName());
  for (const auto& [field, member] : record.Members()) {
    if (field->options & RecordOptions::kNoJson) continue;
    // Stops at the first member that fails; the members before it have been filled by then.
    RETURN_IF_ERROR(FillMember(col, feature.values(), field->key, member));
  }
  return {};
}

void KeepFeatures(pb::PBFeatures& features,
                  const std::function<bool(const pb::PBSlimFeature&)>& keep) {
  auto& list = *features.mutable_features();
  int kept = 0;
  for (int i = 0; i < list.size(); ++i) {
    // Each kept feature is swapped down to the next free place, which is never beyond `i`, so
    // features still to be tested stay put. If b is rejected in [a, b, c], the list becomes [a, c,
    // b] and the tail is cut off below.
    if (keep(list[i])) list.SwapElements(kept++, i);
  }
  list.DeleteSubrange(kept, list.size() - kept);
}

Status FilterByStrAttributeValue(pb::PBFeatures& features, std::string_view name,
                                 std::string_view text) {
  const pb::PBField* field = FieldNamed(features.fields(), name);
  if (field == nullptr) return Errorf("field %v not found", name);
  // `field` stays valid during the filtering, because KeepFeatures() changes the list of features
  // and not the definitions. The comparison is on formatted text, so a double 2.001 shown with two
  // decimals matches "2.00".
  KeepFeatures(features, [&](const pb::PBSlimFeature& feature) {
    const pb::PBValue* entry = ValueForField(feature.values(), *field);
    return entry != nullptr && ReportValue(*entry, *field) == text;
  });
  return {};
}

const pb::PBSlimFeature* ByGlobalID(const pb::PBFeatures& features, std::string_view global_id) {
  for (const pb::PBSlimFeature& feature : features.features()) {
    // The first match wins. The pointer leads into the list, so it must not be used after
    // KeepFeatures() has removed that feature.
    if (feature.geometry().globalid() == global_id) return &feature;
  }
  return nullptr;
}

int64_t SumIntForAttrName(const pb::PBFeatures& features, std::string_view name) {
  int64_t sum = 0;
  // An entry that holds another kind of value reads as 0 here. The saturating sum avoids signed
  // overflow, which is undefined behaviour in C++.
  for (const auto* entry : EntriesNamed(features, name)) sum = SaturatingAdd(sum, entry->intval());
  return sum;
}

int64_t MaxIntForAttrName(const pb::PBFeatures& features, std::string_view name) {
  // With only negative entries, such as -4 and -9, the answer is this 0 and not -4.
  int64_t max = 0;
  for (const auto* entry : EntriesNamed(features, name)) max = std::max(max, entry->intval());
  return max;
}

double SumFloatForAttrName(const pb::PBFeatures& features, std::string_view name) {
  double sum = 0;
  // Numbers stored as integers add nothing: entries 2.0, integer 3 and 2.001 give 4.001.
  for (const auto* entry : EntriesNamed(features, name)) sum += entry->doubleval();
  return sum;
}

const pb::PBValue* FirstNonEmptyFieldWithStringValue(const pb::PBFeatures& features,
                                                     std::string_view prefix) {
  // The field is the outer loop, so text in an earlier field of the last feature wins over text in
  // a later field of the first one.
  for (const pb::PBField* field : FieldsWithPrefix(features.fields(), prefix)) {
    for (const pb::PBSlimFeature& feature : features.features()) {
      const pb::PBValue* entry = ValueForField(feature.values(), *field);
      if (entry != nullptr && !entry->stringval().empty()) return entry;
    }
  }
  return nullptr;
}

}  // namespace ovra::model
