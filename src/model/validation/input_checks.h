// The checks of a single value in a form, and their Norwegian messages.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "schema/messages/messages.h"

namespace ovra::model {

// How a field is filled in, which follows from its type, its name and its choices.
enum class FormInputKind { kOther, kDate, kBoolean, kNumber, kChoice, kText, kTable };
FormInputKind formInputFieldType(const pb::PBField& field);

std::string MissingValueMessage(std::string_view label);

// For a value that differs from the field's expected value. One of another kind passes.
std::optional<std::string> expectedValueValidationMessage(const pb::PBField& field,
                                                          const pb::PBValue& entry,
                                                          std::string_view label);

// For a value that is no good as the field's kind of input. `is_required` evaluates the field's
// rules, so it is asked only where the answer matters.
std::optional<std::string> InputMessage(const pb::PBField& field, const pb::PBValue& entry,
                                        std::string_view label,
                                        const std::function<bool()>& is_required);

}  // namespace ovra::model
