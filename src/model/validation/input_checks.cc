/*
 * Works out how a field is filled in and words the Norwegian message for an entry that does not
 * suit it. The kind of input comes from the field's type, refined by the ending of its name or by
 * its listed choices, and it selects the date, number or choice check. An empty result means no
 * objection. Whether the field is required can depend on other fields, so the caller passes that
 * in as a function.
 */
#include "model/validation/input_checks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/format/format.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "model/collection/fields.h"
#include "model/featurelayer/comparison.h"

namespace ovra::model {
namespace {

// A number that is kept as text is named for its decimals, such as "price_Decimal2".
bool isDecimalStringField(std::string_view name) {
  // "price_Decimal2" leaves "2" after the cut and is a number. "p_Decimal" leaves nothing to parse
  // and stays an ordinary text.
  const text::CutResult cut = text::CutLast(name, "_Decimal");
  return cut.found && text::ParseInt(cut.after).has_value();
}

// A NaN lies outside no range, and so would pass for a number: a typed "nan", or the NaN that a
// sum over a shape with a coordinate that is none leaves in a field.
std::optional<double> formNumberValue(const pb::PBValue& entry) {
  if (entry.has_doubleval()) {
    if (std::isnan(entry.doubleval())) return std::nullopt;
    return entry.doubleval();
  }
  if (entry.has_intval()) return static_cast<double>(entry.intval());
  if (const auto number = text::ParseFiniteDouble(entry.stringval())) return *number;
  return std::nullopt;
}

std::optional<std::string> RangeMessage(const pb::PBValidation& validation, double number,
                                        std::string_view label) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  // Zero is the lower limit even for a field without any validation, so -1 is refused unless
  // negative numbers are allowed.
  const double lower = validation.negativenumbersallowed() ? -kLargest : 0;
  // A limit of 0, which is also how an unset one reads, means no upper limit. The limit itself is
  // accepted: with 10, the value 10 passes and 10.5 does not.
  const double upper =
      validation.maxintvalue() > 0 ? static_cast<double>(validation.maxintvalue()) : kLargest;
  if (number < lower || number > upper) {
    return Sprintf("%s må være mellom %.0f og %.0f", label, lower, upper);
  }
  return std::nullopt;
}

std::optional<std::string> ChoiceMessage(const pb::PBField& field, const pb::PBValue& entry,
                                         std::string_view label) {
  // Suggested values leave the field open to other entries, so nothing is refused.
  if (!field.suggestedvalues().empty()) return std::nullopt;
  if (!entry.has_stringval()) return Sprintf("%s har ugyldig valg", label);
  if (entry.stringval().empty()) return std::nullopt;

  const std::string& separator = field.multiplechoiceseparator();
  // Without a separator the whole text is one choice, so "A;B" must itself be listed. Spaces
  // around a separator are kept: "A; B" gives "A" and " B".
  const std::vector<std::string_view> choices =
      separator.empty() ? std::vector<std::string_view>{entry.stringval()}
                        : text::SplitViews(entry.stringval(), separator);
  for (const std::string_view choice : choices) {
    const auto is_choice = [&](const pb::PBCodedValue& coded) { return coded.value() == choice; };
    if (std::ranges::none_of(field.codedvalues(), is_choice)) {
      return Sprintf("%s har ugyldig valg: %s", label, choice);
    }
  }
  return std::nullopt;
}

}  // namespace

FormInputKind formInputFieldType(const pb::PBField& field) {
  using enum FormInputKind;
  switch (field.type()) {
    case pb::PBField::FLOAT:
      // Dates are settled first; the ending for a boolean counts only where IsDateField has said
      // no.
      if (IsDateField(field)) return kDate;
      return field.name().ends_with("_Boolean_Date") ? kBoolean : kNumber;
    case pb::PBField::INT:
      return field.name().ends_with("_Boolean") ? kBoolean : kNumber;
    case pb::PBField::STRING:
      // The name goes before the lists: a decimal field with coded values is checked as a number,
      // not as a choice.
      if (isDecimalStringField(field.name())) return kNumber;
      return field.codedvalues().empty() && field.suggestedvalues().empty() ? kText : kChoice;
    case pb::PBField::TABLE:
      return kTable;
    default:
      return kOther;
  }
}

std::string MissingValueMessage(std::string_view label) {
  return Sprintf("%s mangler verdi", label);
}

std::optional<std::string> expectedValueValidationMessage(const pb::PBField& field,
                                                          const pb::PBValue& entry,
                                                          std::string_view label) {
  const pb::PBValidation& expected = field.logic().validation();
  // Each comparison needs the same kind on both sides, so an entry of another kind than the
  // expected value passes here.
  if (expected.has_doubleval() && entry.has_doubleval() &&
      !featurelayer::NearlyEqual(entry.doubleval(), expected.doubleval())) {
    return Sprintf("%s: %v != %v", label, entry.doubleval(), expected.doubleval());
  }
  if (expected.has_stringval() && entry.has_stringval() &&
      entry.stringval() != expected.stringval()) {
    return Sprintf("%s: %s != %s", label, entry.stringval(), expected.stringval());
  }
  if (expected.has_intval() && entry.has_intval() && entry.intval() != expected.intval()) {
    // Only a 0 where 1 is expected gets the "ja" wording; a 2 in the same field gives "2 != 1".
    if (formInputFieldType(field) == FormInputKind::kBoolean && expected.intval() == 1 &&
        entry.intval() == 0) {
      return Sprintf("%s må være ja", label);
    }
    return Sprintf("%s: %d != %d", label, entry.intval(), expected.intval());
  }
  return std::nullopt;
}

std::optional<std::string> InputMessage(const pb::PBField& field, const pb::PBValue& entry,
                                        std::string_view label,
                                        const std::function<bool()>& is_required) {
  switch (formInputFieldType(field)) {
    case FormInputKind::kDate:
      if (!entry.has_doubleval()) return Sprintf("%s har ugyldig dato", label);
      // FirstFormValidationIssue reports such a date as missing before it gets here. This serves
      // callers that ask for the message directly.
      if (entry.doubleval() == 0 && is_required()) return MissingValueMessage(label);
      return std::nullopt;
    case FormInputKind::kNumber:
      if (const auto number = formNumberValue(entry)) {
        return RangeMessage(field.logic().validation(), *number, label);
      }
      // An entry that is no number is refused only in a required field: "x" in an optional
      // "p_Decimal2" gives no message.
      if (is_required()) return Sprintf("%s er ikke et gyldig tall", label);
      return std::nullopt;
    case FormInputKind::kChoice:
      return ChoiceMessage(field, entry, label);
    default:
      return std::nullopt;
  }
}

}  // namespace ovra::model
