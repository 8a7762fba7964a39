// The rules of a field as the layer document writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "model/featurelayer/translation.h"

namespace ovra::featurelayer {

// A field's name or a constant.
struct FieldLogicOperand {
  // Optional members tell a constant 0 or "" from no constant at all.
  std::optional<std::string> FieldName;
  std::optional<int64_t> IntValue;
  std::optional<std::string> StringValue;
  std::optional<double> DoubleValue;
};
RECORD(FieldLogicOperand) = {
    FIELD(FieldName, "fieldName", kOmitEmpty),
    FIELD(IntValue, "intValue", kOmitEmpty),
    FIELD(StringValue, "stringValue", kOmitEmpty),
    FIELD(DoubleValue, "doubleValue", kOmitEmpty),
};

// A comparison. The older form names one field and one constant (OtherField...), the newer one has
// two operands. A record may hold both.
struct FieldLogicValue {
  // Kept as text and parsed on evaluation. A spelling that ParseOperator() does not know makes
  // EvaluatesFieldLogic() answer false and raises no error.
  std::string Operator;
  std::string OtherFieldName;
  // More than one constant may be set. EvaluatesFieldLogic() tries integer, double and text in
  // that order, which is not the order here, and takes the first whose kind has the operator.
  std::optional<std::string> OtherFieldStringValue;
  std::optional<int64_t> OtherFieldIntValue;
  std::optional<double> OtherFieldDoubleValue;
  // EvaluatesFieldLogic() does not read the operands, but FieldsUsedByLogic() reports the field
  // names of both forms.
  std::optional<FieldLogicOperand> Lhs;
  std::optional<FieldLogicOperand> Rhs;
};
RECORD(FieldLogicValue) = {
    FIELD(Operator, "operator"),
    FIELD(OtherFieldName, "otherFieldName", kOmitEmpty),
    FIELD(OtherFieldStringValue, "otherFieldStringValue", kOmitEmpty),
    FIELD(OtherFieldIntValue, "otherFieldIntValue", kOmitEmpty),
    FIELD(OtherFieldDoubleValue, "otherFieldDoubleValue", kOmitEmpty),
    FIELD(Lhs, "lhs", kOmitEmpty),
    FIELD(Rhs, "rhs", kOmitEmpty),
};

// Declared ahead because a condition holds lists of conditions, so the list type is needed before
// the struct is complete.
struct FieldCondition;
using FieldConditions = std::vector<FieldCondition>;

// A tree whose leaves are comparisons. The members are alternatives and are not combined:
// EvaluatesCondition() follows one of them, so a "field" beside a non-empty list has no effect on
// its answer.
struct FieldCondition {
  // May be absent, so test it before dereferencing. Absent and empty differ: IsFieldVisible()
  // takes an empty list as a condition, but not a missing one.
  Box<FieldConditions> AnyOf;
  Box<FieldConditions> AllOf;
  std::optional<FieldLogicValue> Field;
  std::string ValidationMessage;
  std::vector<Translation> ValidationMessageTranslations;
};
// The two lists use kOmitAbsent where the other members use kOmitEmpty, because an empty list
// carries a meaning of its own.
RECORD(FieldCondition) = {
    FIELD(AnyOf, "anyOf", kOmitAbsent),
    FIELD(AllOf, "allOf", kOmitAbsent),
    FIELD(Field, "field", kOmitEmpty),
    FIELD(ValidationMessage, "validationMessage", kOmitEmpty),
    FIELD(ValidationMessageTranslations, "validationMessageTranslations", kOmitEmpty),
};

// Another field's date, moved by some days.
struct FieldValueMutation {
  std::string CopyFromFieldName;
  // 0, the default, is a plain copy of the date.
  int32_t OffsetDays = 0;
};
RECORD(FieldValueMutation) = {
    FIELD(CopyFromFieldName, "copyFromFieldName"),
    FIELD(OffsetDays, "offsetDays", kOmitEmpty),
};

// What a set-value rule writes, always to the field that owns the rule.
struct FieldNamedValue {
  // Does not choose the target, yet FieldsUsedByLogic() reports it when it is not empty.
  std::string FieldName;
  // The value comes from a constant, a copied field or a mutation. The record itself does not
  // prevent several from being set at once.
  std::optional<std::string> StringValue;
  std::optional<int64_t> IntValue;
  std::optional<double> DoubleValue;
  std::optional<std::string> CopyFromFieldName;
  std::optional<FieldValueMutation> Mutation;
};
RECORD(FieldNamedValue) = {
    FIELD(FieldName, "fieldName"),
    FIELD(StringValue, "stringValue", kOmitEmpty),
    FIELD(IntValue, "intValue", kOmitEmpty),
    FIELD(DoubleValue, "doubleValue", kOmitEmpty),
    FIELD(CopyFromFieldName, "copyFromFieldName", kOmitEmpty),
    FIELD(Mutation, "mutation", kOmitEmpty),
};

// One condition with a value for either outcome. Each part is optional, so code that applies the
// rule must allow for a missing branch.
struct FieldSetValueIf {
  std::optional<FieldCondition> IfValueIs;
  std::optional<FieldNamedValue> ThenSetValue;
  std::optional<FieldNamedValue> ElseSetValue;
};
// Unlike most members in these records, these three carry no omit flag.
RECORD(FieldSetValueIf) = {
    FIELD(IfValueIs, "ifValueIs"),
    FIELD(ThenSetValue, "thenSetValue"),
    FIELD(ElseSetValue, "elseSetValue"),
};

struct FieldValidation {
  int64_t MaxIntValue = 0;  // 0 for no maximum.
  // Optional, so 0 or "" can itself be the expected value. The maximum above has no such
  // distinction: a limit of 0 cannot be expressed.
  std::optional<int64_t> ExpectedIntValue;
  std::optional<std::string> ExpectedStringValue;
  std::optional<double> ExpectedDoubleValue;
  // Has three states: unset is distinct from an explicit false.
  std::optional<bool> NegativeNumbersAllowed;
};
RECORD(FieldValidation) = {
    FIELD(MaxIntValue, "maxIntValue"),
    FIELD(ExpectedIntValue, "expectedIntValue", kOmitEmpty),
    FIELD(ExpectedStringValue, "expectedStringValue", kOmitEmpty),
    FIELD(ExpectedDoubleValue, "expectedDoubleValue", kOmitEmpty),
    FIELD(NegativeNumbersAllowed, "negativeNumbersAllowed", kOmitEmpty),
};

// All rules of one field. A new rule needs a member, an entry in the record below and, if it names
// fields, a line in FieldsUsedByLogic().
struct FieldLogic {
  std::optional<FieldCondition> VisibleIf;
  // The single rule and the list can both be present; FieldsUsedByLogic() visits the single one
  // first.
  std::optional<FieldSetValueIf> SetValue;
  std::vector<FieldSetValueIf> SetValues;
  std::optional<FieldCondition> RequiredIf;
  std::optional<FieldValidation> Validation;
  bool ResetValueOnChange = false;
  std::optional<FieldCondition> EditingDisabledIf;
  std::optional<FieldCondition> ValidIf;

  // The names of the fields that these rules read or write, with repeats.
  std::vector<std::string> FieldsUsedByLogic() const;
};
RECORD(FieldLogic) = {
    FIELD(VisibleIf, "visibleIf", kOmitEmpty),
    FIELD(SetValue, "setValue", kOmitEmpty),
    FIELD(SetValues, "setValues", kOmitEmpty),
    FIELD(RequiredIf, "requiredIf", kOmitEmpty),
    FIELD(Validation, "validation", kOmitEmpty),
    FIELD(ResetValueOnChange, "resetValueOnChange", kOmitEmpty),
    FIELD(EditingDisabledIf, "editingDisabledIf", kOmitEmpty),
    FIELD(ValidIf, "validIf", kOmitEmpty),
};

}  // namespace ovra::featurelayer
