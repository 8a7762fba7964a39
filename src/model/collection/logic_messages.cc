#include "model/collection/logic_messages.h"

#include <utility>

#include "base/log/log.h"

namespace ovra::model {
namespace {

pb::PBCondition AnyOf(const featurelayer::FieldConditions& members) {
  pb::PBCondition condition;
  *condition.mutable_anyof()->mutable_values() = NewPBConditionFromFieldConditions(members);
  return condition;
}

pb::PBCondition AllOf(const featurelayer::FieldConditions& members) {
  pb::PBCondition condition;
  *condition.mutable_allof()->mutable_values() = NewPBConditionFromFieldConditions(members);
  return condition;
}

std::optional<pb::PBCondition> Convert(const std::optional<featurelayer::FieldCondition>& record) {
  return record ? NewPBConditionFromFieldCondition(*record) : std::nullopt;
}

pb::PBValidation NewValidation(const featurelayer::FieldValidation& validation) {
  pb::PBValidation message;
  message.set_maxintvalue(validation.MaxIntValue);
  if (validation.ExpectedDoubleValue) {
    message.set_doubleval(*validation.ExpectedDoubleValue);
  } else if (validation.ExpectedStringValue) {
    message.set_stringval(*validation.ExpectedStringValue);
  } else if (validation.ExpectedIntValue) {
    message.set_intval(*validation.ExpectedIntValue);
  }
  message.set_negativenumbersallowed(validation.NegativeNumbersAllowed.value_or(false));
  return message;
}

// Sets the first of the constants that is present; false when none is.
template <typename Message>
bool SetConstant(const std::optional<double>& real, const std::optional<int64_t>& integer,
                 const std::optional<std::string>& text, Message& message) {
  if (real) {
    message.set_doubleval(*real);
  } else if (integer) {
    message.set_intval(*integer);
  } else if (text) {
    message.set_stringval(*text);
  }
  return real || integer || text;
}

}  // namespace

pb::PBLogic NewPBLogicFromFieldLogic(const featurelayer::FieldLogic& logic) {
  pb::PBLogic message;
  if (auto condition = Convert(logic.VisibleIf)) message.mutable_visibleif()->Swap(&*condition);
  if (auto condition = Convert(logic.RequiredIf)) message.mutable_requiredif()->Swap(&*condition);
  if (auto condition = Convert(logic.EditingDisabledIf)) {
    message.mutable_editingdisabledif()->Swap(&*condition);
  }
  if (auto condition = Convert(logic.ValidIf)) message.mutable_validif()->Swap(&*condition);
  if (logic.SetValue) {
    *message.mutable_setvalueif() = NewPBSetValueIfFromFieldSetValueIf(*logic.SetValue);
  }
  for (const featurelayer::FieldSetValueIf& rule : logic.SetValues) {
    *message.add_setvalueifs() = NewPBSetValueIfFromFieldSetValueIf(rule);
  }
  if (logic.Validation) *message.mutable_validation() = NewValidation(*logic.Validation);
  message.set_resetvalueonchange(logic.ResetValueOnChange);
  return message;
}

std::optional<pb::PBCondition> NewPBConditionFromFieldCondition(
    const featurelayer::FieldCondition& condition) {
  if (!condition.Field && !condition.AnyOf && !condition.AllOf) return std::nullopt;
  pb::PBCondition message = condition.Field   ? NewPBConditionFromFieldLogicValue(*condition.Field)
                            : condition.AnyOf ? AnyOf(*condition.AnyOf)
                                              : AllOf(*condition.AllOf);
  if (!condition.ValidationMessage.empty()) {
    message.set_validationmessage(condition.ValidationMessage);
    *message.mutable_validationmessagetranslations() =
        NewPBTranslations(condition.ValidationMessageTranslations);
  }
  return message;
}

google::protobuf::RepeatedPtrField<pb::PBCondition> NewPBConditionFromFieldConditions(
    const featurelayer::FieldConditions& members) {
  google::protobuf::RepeatedPtrField<pb::PBCondition> conditions;
  for (const featurelayer::FieldCondition& member : members) {
    if (member.AnyOf) conditions.Add(AnyOf(*member.AnyOf));
    if (member.AllOf) conditions.Add(AllOf(*member.AllOf));
    if (member.Field) conditions.Add(NewPBConditionFromFieldLogicValue(*member.Field));
  }
  return conditions;
}

pb::PBCondition NewPBConditionFromFieldLogicValue(const featurelayer::FieldLogicValue& comparison) {
  pb::PBCondition condition;
  pb::PBLogicFieldValue& rule = *condition.mutable_field();
  rule.set_operator_(comparison.Operator);

  pb::PBNamedValue& old_form = *rule.mutable_deprecatedvalue();
  old_form.set_fieldname(comparison.OtherFieldName);
  SetConstant(comparison.OtherFieldDoubleValue, comparison.OtherFieldIntValue,
              comparison.OtherFieldStringValue, old_form);

  if (auto lhs = NewPBLogicConditionFromFieldLogicOperand(comparison.Lhs)) {
    *rule.mutable_lhs() = *std::move(lhs);
  }
  if (auto rhs = NewPBLogicConditionFromFieldLogicOperand(comparison.Rhs)) {
    *rule.mutable_rhs() = *std::move(rhs);
  }
  return condition;
}

std::optional<pb::PBLogicOperand> NewPBLogicConditionFromFieldLogicOperand(
    const std::optional<featurelayer::FieldLogicOperand>& operand) {
  if (!operand) return std::nullopt;
  pb::PBLogicOperand message;
  if (operand->FieldName) {
    message.set_fieldname(*operand->FieldName);
  } else if (!SetConstant(operand->DoubleValue, operand->IntValue, operand->StringValue, message)) {
    log::Warnf("Unknown Logic Operand %v", *operand);
    return std::nullopt;
  }
  return message;
}

pb::PBSetValueIf NewPBSetValueIfFromFieldSetValueIf(const featurelayer::FieldSetValueIf& rule) {
  pb::PBSetValueIf message;
  if (auto condition = Convert(rule.IfValueIs)) message.mutable_ifvalueis()->Swap(&*condition);
  if (rule.ThenSetValue) {
    *message.mutable_thensetvalue() = NewPBNamedValueFromFieldNamedValue(*rule.ThenSetValue);
  }
  if (rule.ElseSetValue) {
    *message.mutable_elsesetvalue() = NewPBNamedValueFromFieldNamedValue(*rule.ElseSetValue);
  }
  return message;
}

pb::PBNamedValue NewPBNamedValueFromFieldNamedValue(const featurelayer::FieldNamedValue& named) {
  pb::PBNamedValue message;
  message.set_fieldname(named.FieldName);
  if (named.Mutation) {
    message.mutable_mutation()->set_copyfromfieldname(named.Mutation->CopyFromFieldName);
    message.mutable_mutation()->set_offsetdays(named.Mutation->OffsetDays);
  } else if (named.CopyFromFieldName) {
    message.set_copyfromfieldname(*named.CopyFromFieldName);
  } else {
    SetConstant(named.DoubleValue, named.IntValue, named.StringValue, message);
  }
  return message;
}

google::protobuf::RepeatedPtrField<pb::PBTranslation> NewPBTranslations(
    std::span<const featurelayer::Translation> translations) {
  google::protobuf::RepeatedPtrField<pb::PBTranslation> messages;
  for (const featurelayer::Translation& translation : translations) {
    pb::PBTranslation& message = *messages.Add();
    message.set_language(translation.Language);
    message.set_key(translation.Key);
    message.set_value(translation.Value);
  }
  return messages;
}

}  // namespace ovra::model
