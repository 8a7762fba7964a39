// The field-logic engine: visibility, requiredness, validation and set-value rules of one feature.
//
// It converts both operands of a comparison to the kind of the left one. The form engine
// (validation/form.h) reads the same rules more strictly, and the two do not give the same answers.
//
// Nothing here fails: a rule that cannot be evaluated is false, and so is a "valid" test that leads
// back to itself. A BLOB field is never visible or required, and its conditions never hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// Pass `field.logic().visibleif()` or `.requiredif()` as they are: a condition with nothing set
// stands for none. Without one a field is visible unless its name ends with "_", and required when
// it is editable and not nullable.
bool IsVisible(const Collection& col, const pb::PBField& field, const pb::PBValues& values,
               const pb::PBCondition& condition);
bool IsRequired(const Collection& col, const pb::PBField& field, const pb::PBValues& values,
                const pb::PBCondition& condition);

// IsVisible() with the field's own condition.
bool IsFieldVisible(const Collection& col, const pb::PBField& field, const pb::PBValues& values);

// A condition of `field`'s logic. One with nothing set is true.
bool EvaluatesCondition(const Collection& col, const pb::PBField& field, const pb::PBValues& values,
                        const pb::PBCondition& condition);

// Whether the field's value exceeds its maximum or differs from its expected value.
bool HasValidationError(const Collection& col, const pb::PBField& field,
                        const pb::PBValues& values);

// The text for the first such field, hidden ones included.
std::optional<std::string> FirstValidationError(const Collection& col, const pb::PBValues& values,
                                                std::string_view language);

// The first field that is visible, required and unanswered; system fields are passed over.
struct MissingField {
  const pb::PBField* field = nullptr;  // Null when nothing is missing.
  std::optional<Error> error;          // Set when the field's value could not be read at all.
};
MissingField FirstMissingField(const Collection& col, const pb::PBValues& values);

// Applies the set-value rules in one pass in field order, so a field sees what was written to those
// before it. Only existing entries are written, and without conversion to the field's type.
void RunSetValueLogic(const Collection& col, pb::PBValues& values);

}  // namespace ovra::model
