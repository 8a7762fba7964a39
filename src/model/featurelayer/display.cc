/*
 * Decides whether a field is shown and turns its value into text. IsFieldVisible() hands a field's
 * "visibleIf" to EvaluatesCondition(), which recurses through nested lists until
 * EvaluatesFieldLogic() settles single comparisons. FormatFieldValue() is independent of this and
 * does not check visibility. Both paths use the lenient getters, so in a comparison an absent
 * attribute counts as 0 or "".
 */
#include "model/featurelayer/display.h"

#include <algorithm>
#include <optional>

#include "base/format/format.h"
#include "base/oqtime/device_location.h"
#include "base/value/number.h"
#include "model/featurelayer/comparison.h"

namespace ovra::featurelayer {
namespace {

// Not the opposite of "missing", which asks only for null: 0 and "" neither exist nor are missing.
// The boolean false does exist.
bool Exists(const Value& value) {
  if (const std::string* text = value.IfText()) return !text->empty();
  if (const auto number = value.Number()) return *number != 0;
  return !value.IsNull();
}

std::string YesOrNo(bool yes, std::string_view language) {
  if (language == "en") return yes ? "Yes" : "No";
  return yes ? "Ja" : "Nei";
}

}  // namespace

bool IsFieldVisible(const FeatureLayerInfo& info, std::string_view field_name,
                    const FeatureAttributes& attributes) {
  const Field* field = info.GetFieldByName(field_name);
  if (field == nullptr) return true;
  if (field->Type == "esriFieldTypeBlob") return false;
  if (field->Logic && field->Logic->VisibleIf) {
    const FieldCondition& condition = *field->Logic->VisibleIf;
    // An empty "visibleIf" counts as none and leaves the decision to the name. A list that is
    // present but empty is enough to count as a condition, which then holds.
    if (condition.AnyOf || condition.AllOf || condition.Field) {
      return EvaluatesCondition(attributes, condition);
    }
  }
  return !field_name.ends_with('_');
}

bool EvaluatesCondition(const FeatureAttributes& attributes, const FieldCondition& condition) {
  const auto holds = [&](const FieldCondition& member) {
    return EvaluatesCondition(attributes, member);
  };
  // Empty lists are passed over, since any_of() on an empty list would be false. A non-empty
  // "allOf" decides alone, and "anyOf" and "field" beside it are not looked at.
  if (condition.AllOf && !condition.AllOf->empty()) {
    return std::ranges::all_of(*condition.AllOf, holds);
  }
  if (condition.AnyOf && !condition.AnyOf->empty()) {
    return std::ranges::any_of(*condition.AnyOf, holds);
  }
  return !condition.Field || EvaluatesFieldLogic(attributes, *condition.Field);
}

bool EvaluatesFieldLogic(const FeatureAttributes& attributes, const FieldLogicValue& comparison) {
  const Operator op = ParseOperator(comparison.Operator);
  const std::string& name = comparison.OtherFieldName;
  // These two need no constant, so they are answered before the constants are tried; further down
  // they would end as false.
  if (op == Operator::kExists) return Exists(GetValue(attributes, name));
  if (op == Operator::kMissing) return GetValue(attributes, name).IsNull();

  // The first constant that has the operator decides.
  std::optional<bool> answer;
  if (const auto& constant = comparison.OtherFieldIntValue) {
    answer = CompareWithConstant(op, GetIntValue(attributes, name), *constant);
  }
  // Reached when the integer gave no answer, not when it answered false. With "contains", integer
  // 1 and text "ra", the integer has no such operator, so the text decides and "gran" holds.
  if (const auto& constant = comparison.OtherFieldDoubleValue; constant && !answer) {
    answer = CompareWithConstant(op, GetDoubleValue(attributes, name), *constant);
  }
  if (const auto& constant = comparison.OtherFieldStringValue; constant && !answer) {
    answer = CompareWithConstant(op, GetStringValue(attributes, name), *constant);
  }
  return answer.value_or(false);
}

std::string FormatFieldValue(const FeatureLayerInfo& info, const FeatureAttributes& attributes,
                             std::string_view name, std::string_view language) {
  const Value& value = GetValue(attributes, name);
  const Field* field = info.GetFieldByName(name);
  if (field == nullptr || !value.Number()) return GetStringValue(attributes, name);
  // Read as an integer, so 1.0 is yes, while 2 is no.
  if (name.ends_with("_Boolean")) return YesOrNo(GetIntValue(attributes, name) == 1, language);

  const double* number = value.IfDouble();
  // Integers leave here, before the date rule: 5 in a "_Date" field prints as "5", and only a
  // double becomes a date.
  if (number == nullptr) return value.String();
  if (name.ends_with("_Date"))
    return oqtime::DeviceLocationSortableDateWithSecondsFromEpoch(*number);
  if (field->Type == "esriFieldTypeInteger") return Sprintf("%d", TruncateToInt64(*number));
  return Sprintf("%.2f", *number);
}

}  // namespace ovra::featurelayer
