// A field's maximum and expected value.

#include <cstdint>
#include <optional>
#include <string>

#include "base/format/format.h"
#include "model/collection/read_values.h"
#include "model/collection/translate.h"
#include "model/logic/field_logic.h"

namespace ovra::model {
namespace {

// Compares exactly, without tolerance for doubles. The text starts with ": " because the field's
// label is put in front of it: expected 3 and value 5 give ": 3 != 5".
template <typename T>
std::optional<std::string> Mismatch(const T& expected, const T& value) {
  if (value == expected) return std::nullopt;
  return Sprintf(": %v != %v", expected, value);
}

// What follows the field's label in the error text; none when the value is in order.
std::optional<std::string> Violation(const Collection& col, const pb::PBField& field,
                                     const pb::PBValues& values) {
  const pb::PBValidation& validation = field.logic().validation();
  const std::string& name = field.name();
  // A maximum of 0 or below counts as none. The limit itself is allowed: with a maximum of 10, the
  // value 10 passes and 11 gives ": 11 > 10".
  if (validation.maxintvalue() > 0) {
    const int64_t value = IntValueForAttrNameNoErr(col, values, name);
    if (value > validation.maxintvalue()) {
      return Sprintf(": %v > %v", value, validation.maxintvalue());
    }
  }
  // Reached only when the maximum is kept, so an exceeded maximum is reported ahead of a mismatch.
  // The first kind of expected value that is set decides alone.
  if (validation.has_doubleval()) {
    return Mismatch(validation.doubleval(), DoubleValueForAttrNameNoErr(col, values, name));
  }
  if (validation.has_stringval()) {
    return Mismatch(validation.stringval(), StringValueForAttrNameNoErr(col, values, name));
  }
  if (!validation.has_intval()) return std::nullopt;
  // Clearing the text below keeps the optional set. The empty text still counts as a violation for
  // HasValidationError(), and FirstValidationError() then returns the bare label.
  auto mismatch = Mismatch(validation.intval(), IntValueForAttrNameNoErr(col, values, name));
  // The label of a tick box says it all.
  if (mismatch && name.ends_with("_Boolean")) mismatch->clear();
  return mismatch;
}

}  // namespace

bool HasValidationError(const Collection& col, const pb::PBField& field,
                        const pb::PBValues& values) {
  return Violation(col, field, values).has_value();
}

std::optional<std::string> FirstValidationError(const Collection& col, const pb::PBValues& values,
                                                std::string_view language) {
  for (const pb::PBField& field : col.Fields.fields()) {
    if (const auto violation = Violation(col, field, values)) {
      return GetAliasForLan(field, language) + *violation;
    }
  }
  return std::nullopt;
}

}  // namespace ovra::model
