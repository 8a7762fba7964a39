// The form engine: checks one feature's values as a form before it is handed in.
//
// It reads the same rules as the field-logic engine (logic/field_logic.h), and differs on purpose:
//
//                          logic engine                   form engine
//   hidden by name         "name_" without a condition    "_name", always
//   required by default    editable and not nullable      not nullable
//   an absent operand      no value                       the field that owns the rule
//   different kinds        converted to the left one's    never equal
//   "exists"               non-empty or non-zero          any value
//   <= and >= on doubles   exact                          with the tolerance of ==
//   validIf, locking       not read                       read
//
// Nothing here fails or logs. A rule that cannot be evaluated is false, and so is a "valid" test
// that leads back to itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::model {

enum class FormValidationIssueKind {
  kMissing,  // A required field without a value.
  kInvalid,  // A value that breaks a rule.
};

// "missing" or "invalid".
std::string_view ToString(FormValidationIssueKind kind);

struct FormValidationIssue {
  const pb::PBField* Field = nullptr;  // Points into the collection.
  FormValidationIssueKind Kind = FormValidationIssueKind::kMissing;
  std::string Message;  // In Norwegian, with the field's label in the language asked for.
};

// The first problem of a field that is visible and not locked.
std::optional<FormValidationIssue> FirstFormValidationIssue(const Collection& col,
                                                            const pb::PBValues& values,
                                                            std::string_view language);
bool IsFormValid(const Collection& col, const pb::PBValues& values);

bool IsFormFieldVisible(const Collection& col, const pb::PBField& field,
                        const pb::PBValues& values);
bool IsFormFieldRequired(const Collection& col, const pb::PBField& field,
                         const pb::PBValues& values);
bool IsFormFieldLocked(const Collection& col, const pb::PBField& field, const pb::PBValues& values);

// Whether the field is required and unanswered.
bool IsFormValueMissing(const Collection& col, const pb::PBField& field,
                        const pb::PBValues& values);

// What is wrong with the field's value: a failed "validIf", a difference from the expected value, a
// bad date, a number out of range or a choice that is not offered.
std::optional<std::string> FormValidationMessageForField(const Collection& col,
                                                         const pb::PBField& field,
                                                         const pb::PBValues& values,
                                                         std::string_view language);

// A condition of `field`'s logic. One with nothing set is true.
bool EvaluatesFormCondition(const Collection& col, const pb::PBField& field,
                            const pb::PBValues& values, const pb::PBCondition& condition);

}  // namespace ovra::model
