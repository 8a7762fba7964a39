/*
 * Finds the fields that a field's rules refer to by walking the nested rule records. Overloads of
 * Add() take one record type each, and two templates open optionals and vectors on the way. All
 * names go into one list in the order of the walk, with repeats kept.
 */
#include "model/featurelayer/field_logic.h"

#include "base/text/strings.h"

namespace ovra::featurelayer {
namespace {

// Gathers the field names of each record that it is given.
struct NameCollector {
  template <typename T>
  void Add(const std::optional<T>& record) {
    if (record) Add(*record);
  }

  template <typename T>
  void Add(const std::vector<T>& records) {
    for (const T& record : records) Add(record);
  }

  void Add(const FieldLogicOperand& operand) {
    if (operand.FieldName && !text::IsBlank(*operand.FieldName))
      names.push_back(*operand.FieldName);
  }

  void Add(const FieldLogicValue& comparison) {
    if (!comparison.OtherFieldName.empty()) names.push_back(comparison.OtherFieldName);
    Add(comparison.Lhs);
    Add(comparison.Rhs);
  }

  // Nested conditions come back to this overload through the vector template. All three members
  // are visited, even those that evaluation would pass over.
  void Add(const FieldCondition& condition) {
    Add(condition.Field);
    if (condition.AnyOf) Add(*condition.AnyOf);
    if (condition.AllOf) Add(*condition.AllOf);
  }

  void Add(const FieldNamedValue& value) {
    if (!value.FieldName.empty()) names.push_back(value.FieldName);
    if (value.CopyFromFieldName) names.push_back(*value.CopyFromFieldName);
    if (value.Mutation) names.push_back(value.Mutation->CopyFromFieldName);
  }

  void Add(const FieldSetValueIf& rule) {
    Add(rule.IfValueIs);
    Add(rule.ThenSetValue);
    Add(rule.ElseSetValue);
  }

  std::vector<std::string> names;
};

}  // namespace

// A new rule that names fields must be added here, or its names go unreported. Validation is left
// out because it holds no field names.
std::vector<std::string> FieldLogic::FieldsUsedByLogic() const {
  NameCollector collector;
  collector.Add(VisibleIf);
  collector.Add(SetValue);
  collector.Add(SetValues);
  collector.Add(RequiredIf);
  collector.Add(EditingDisabledIf);
  collector.Add(ValidIf);
  // The list is a member of a local object, so without std::move it would be copied.
  return std::move(collector.names);
}

}  // namespace ovra::featurelayer
