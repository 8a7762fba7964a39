// Field logic from its form in the layer document to its message form.
//
// A record of the document may hold several keys where the message has room for one. These
// functions decide which wins.
#pragma once

#include <optional>
#include <span>

#include "model/featurelayer/field_logic.h"
#include "schema/messages/messages.h"

namespace ovra::model {

pb::PBLogic NewPBLogicFromFieldLogic(const featurelayer::FieldLogic& logic);

// The first of "field", "anyOf" and "allOf", with its validation message; none without any.
std::optional<pb::PBCondition> NewPBConditionFromFieldCondition(
    const featurelayer::FieldCondition& condition);

// One condition for each of "anyOf", "allOf" and "field" of each member, without their messages.
google::protobuf::RepeatedPtrField<pb::PBCondition> NewPBConditionFromFieldConditions(
    const featurelayer::FieldConditions& members);

// Carries the older form of the comparison and the newer one side by side.
pb::PBCondition NewPBConditionFromFieldLogicValue(const featurelayer::FieldLogicValue& comparison);

// The first of field name, double, integer and text.
std::optional<pb::PBLogicOperand> NewPBLogicConditionFromFieldLogicOperand(
    const std::optional<featurelayer::FieldLogicOperand>& operand);

pb::PBSetValueIf NewPBSetValueIfFromFieldSetValueIf(const featurelayer::FieldSetValueIf& rule);

// The first of mutation, copy, double, integer and text.
pb::PBNamedValue NewPBNamedValueFromFieldNamedValue(const featurelayer::FieldNamedValue& named);

google::protobuf::RepeatedPtrField<pb::PBTranslation> NewPBTranslations(
    std::span<const featurelayer::Translation> translations);

}  // namespace ovra::model
