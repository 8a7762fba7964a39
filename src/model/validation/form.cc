/*
 * Decides whether the fields of a filled-in form are visible, required, locked, unanswered or
 * wrong, by testing the conditions in their logic against the entered values. The public functions
 * ask through a short-lived Form, which keeps references to the collection and the values, so both
 * must outlive it. A condition leads to rules, and a "valid" rule leads to another field's
 * visibility, message or requiredness, which can lead to further conditions. All of this runs
 * through the one RuleWalk in the Form, which is what brings circles to an end.
 */
#include "model/validation/form.h"

#include <compare>

#include "base/format/format.h"
#include "model/collection/fields.h"
#include "model/collection/read_values.h"
#include "model/collection/translate.h"
#include "model/featurelayer/comparison.h"
#include "model/logic/rule_walk.h"
#include "model/validation/input_checks.h"

namespace ovra::model {
namespace {

using featurelayer::Operator;

// Blobs and system fields are never visible or required and never get a message, whatever their
// own rules say.
bool IsPartOfForm(const pb::PBField& field) {
  return field.type() != pb::PBField::BLOB && !IsSystemField(field);
}

// Only two texts, two integers or two doubles are ordered; doubles within the tolerance are equal
// and, unless identical, ordered as well.
bool Compare(Operator op, const pb::PBValue& left, const pb::PBValue& right) {
  // These starting values stand when the kinds differ or a value is absent. "!=" is then the only
  // operator that holds.
  std::partial_ordering order = std::partial_ordering::unordered;
  bool equal = false;
  if (left.has_stringval() && right.has_stringval()) {
    if (op == Operator::kContains) return left.stringval().contains(right.stringval());
    // Texts are ordered by their bytes, taken as unsigned: "gran" comes before "grå", since "n" is
    // below the first UTF-8 byte of "å".
    order = left.stringval() <=> right.stringval();
    equal = std::is_eq(order);
  } else if (left.has_intval() && right.has_intval()) {
    order = left.intval() <=> right.intval();
    equal = std::is_eq(order);
  } else if (left.has_doubleval() && right.has_doubleval()) {
    order = left.doubleval() <=> right.doubleval();
    // For 2.00005 against 2 the order is greater and equal is true, so "==", ">", ">=" and "<="
    // all hold, and "<" and "!=" do not.
    equal = featurelayer::NearlyEqual(left.doubleval(), right.doubleval());
  }
  switch (op) {
    case Operator::kEqual:
      return equal;
    case Operator::kNotEqual:
      return !equal;
    case Operator::kLess:
      return std::is_lt(order);
    case Operator::kGreater:
      return std::is_gt(order);
    case Operator::kLessOrEqual:
      return equal || std::is_lt(order);
    case Operator::kGreaterOrEqual:
      return equal || std::is_gt(order);
    default:
      return false;
  }
}

// Whether the rule is of the older form. The layer document's comparisons always carry an older
// part, which names no field and holds no constant where the document wrote only operands: such a
// rule is of the newer form, whose absent left operand is the own field.
bool IsOldForm(const pb::PBLogicFieldValue& rule) {
  if (rule.has_lhs() || !rule.has_deprecatedvalue()) return false;
  const pb::PBNamedValue& constant = rule.deprecatedvalue();
  return !constant.fieldname().empty() || constant.value_case() != pb::PBNamedValue::VALUE_NOT_SET;
}

// The older form of a rule, a named field against a constant, written with operands.
pb::PBLogicFieldValue WithOperands(const pb::PBLogicFieldValue& old_form) {
  const pb::PBNamedValue& constant = old_form.deprecatedvalue();
  pb::PBLogicFieldValue rule;
  rule.set_operator_(old_form.operator_());
  // Setting the left operand, even to an empty name, keeps IsOldForm from matching the result, so
  // RuleHolds calls itself only once for an older rule.
  rule.mutable_lhs()->set_fieldname(constant.fieldname());
  // If the constant holds no value, the right operand stays absent and Resolve reads it as the own
  // field: "five" "==" without a constant compares five with the field that owns the rule.
  if (constant.has_stringval()) rule.mutable_rhs()->set_stringval(constant.stringval());
  if (constant.has_intval()) rule.mutable_rhs()->set_intval(constant.intval());
  if (constant.has_doubleval()) rule.mutable_rhs()->set_doubleval(constant.doubleval());
  return rule;
}

// One question about one filled-in form.
class Form {
 public:
  Form(const Collection& col, const pb::PBValues& values) : col_(col), values_(values) {}

  bool Visible(const pb::PBField& field) {
    return IsPartOfForm(field) && Holds(field, field.logic().visibleif());
  }

  bool Required(const pb::PBField& field) {
    if (!IsPartOfForm(field)) return false;
    // A requiredIf replaces the nullable setting altogether: when it is false, a field that is not
    // nullable may be left empty.
    return field.logic().has_requiredif() ? Holds(field, field.logic().requiredif())
                                          : !field.nullable();
  }

  bool Locked(const pb::PBField& field) {
    // The presence test is needed because an absent condition holds. Without it, each field that
    // has no such condition would be locked.
    return field.logic().has_editingdisabledif() && Holds(field, field.logic().editingdisabledif());
  }

  bool Missing(const pb::PBField& field) {
    // The entry is looked at first, so a requiredIf is evaluated only for a field that lacks a
    // value.
    return isMissingValue(field, Entry(field)) && Required(field);
  }

  std::optional<std::string> Message(const pb::PBField& field, std::string_view language) {
    if (!IsPartOfForm(field)) return std::nullopt;
    const std::string label = GetAliasForLan(field, language);
    // Tested before the entry is looked at, so a false validIf gives a message for an unanswered
    // field too. The checks further down need a value.
    if (const pb::PBCondition& valid_if = field.logic().validif(); !Holds(field, valid_if)) {
      std::string message = TranslatedValidationMessage(valid_if, language);
      return message.empty() ? Sprintf("%s er ugyldig", label) : message;
    }
    const pb::PBValue* entry = Entry(field);
    if (!HoldsValue(entry)) return std::nullopt;
    if (auto message = expectedValueValidationMessage(field, *entry, label)) return message;
    // Requiredness is handed over as a call, so its condition is evaluated only by the checks that
    // ask for it.
    return InputMessage(field, *entry, label, [&] { return Required(field); });
  }

  bool Holds(const pb::PBField& own, const pb::PBCondition& condition) {
    return walk_.Holds(condition, [&](const pb::PBCondition& leaf) {
      return !leaf.has_field() || RuleHolds(own, leaf.field());
    });
  }

 private:
  struct Operand {
    const pb::PBField* field = nullptr;  // Null for a literal.
    pb::PBValue value;
  };

  const pb::PBValue* Entry(const pb::PBField& field) const {
    return ValueForFieldID(values_, field.fieldid());
  }

  bool RuleHolds(const pb::PBField& own, const pb::PBLogicFieldValue& rule) {
    if (IsOldForm(rule)) return RuleHolds(own, WithOperands(rule));

    const Operator op = featurelayer::ParseOperator(rule.operator_());
    // An unknown field on the left makes the rule false before the operator matters, so even
    // "missing" does not hold for it.
    const std::optional<Operand> left = Resolve(own, rule.lhs());
    if (!left) return false;
    if (op == Operator::kValid) return left->field != nullptr && Valid(*left->field);
    if (op == Operator::kExists) return HoldsValue(&left->value);
    if (op == Operator::kMissing) return !HoldsValue(&left->value);

    // Resolved only for comparisons. An unknown name on the right therefore does no harm to
    // "valid", "exists" or "missing".
    const std::optional<Operand> right = Resolve(own, rule.rhs());
    return right && Compare(op, left->value, right->value);
  }

  // None for the name of a field that the collection does not have.
  std::optional<Operand> Resolve(const pb::PBField& own, const pb::PBLogicOperand& operand) const {
    Operand resolved;
    if (operand.has_stringval()) {
      resolved.value.set_stringval(operand.stringval());
    } else if (operand.has_intval()) {
      resolved.value.set_intval(operand.intval());
    } else if (operand.has_doubleval()) {
      resolved.value.set_doubleval(operand.doubleval());
    } else {
      resolved.field = operand.has_fieldname() ? col_.FieldForName(operand.fieldname()) : &own;
      if (resolved.field == nullptr) return std::nullopt;
      if (const pb::PBValue* entry = Entry(*resolved.field)) resolved.value = *entry;
    }
    return resolved;
  }

  // A hidden field is valid. A visible one with a value must give no message, and one without a
  // value must not be required. Locking plays no part, so a locked field can fail here although
  // FirstFormValidationIssue passes it over.
  bool Valid(const pb::PBField& field) {
    return walk_.Valid(field, [&] {
      if (!Visible(field)) return true;
      return HoldsValue(Entry(field)) ? !Message(field, "") : !Required(field);
    });
  }

  const Collection& col_;
  const pb::PBValues& values_;
  RuleWalk walk_;
};

}  // namespace

std::string_view ToString(FormValidationIssueKind kind) {
  return kind == FormValidationIssueKind::kMissing ? "missing" : "invalid";
}

std::optional<FormValidationIssue> FirstFormValidationIssue(const Collection& col,
                                                            const pb::PBValues& values,
                                                            std::string_view language) {
  for (const pb::PBField& field : col.Fields.fields()) {
    // A new Form for each field, so that what the walk keeps from one field's conditions does not
    // reach the next field's answer.
    Form form(col, values);
    if (!form.Visible(field) || form.Locked(field)) continue;
    if (form.Missing(field)) {
      return FormValidationIssue{&field, FormValidationIssueKind::kMissing,
                                 MissingValueMessage(GetAliasForLan(field, language))};
    }
    if (auto message = form.Message(field, language)) {
      return FormValidationIssue{&field, FormValidationIssueKind::kInvalid, std::move(*message)};
    }
  }
  return std::nullopt;
}

bool IsFormValid(const Collection& col, const pb::PBValues& values) {
  return !FirstFormValidationIssue(col, values, "");
}

bool IsFormFieldVisible(const Collection& col, const pb::PBField& field,
                        const pb::PBValues& values) {
  return Form(col, values).Visible(field);
}

bool IsFormFieldRequired(const Collection& col, const pb::PBField& field,
                         const pb::PBValues& values) {
  return Form(col, values).Required(field);
}

bool IsFormFieldLocked(const Collection& col, const pb::PBField& field,
                       const pb::PBValues& values) {
  return Form(col, values).Locked(field);
}

bool IsFormValueMissing(const Collection& col, const pb::PBField& field,
                        const pb::PBValues& values) {
  return Form(col, values).Missing(field);
}

std::optional<std::string> FormValidationMessageForField(const Collection& col,
                                                         const pb::PBField& field,
                                                         const pb::PBValues& values,
                                                         std::string_view language) {
  // Visibility and locking are not tested, and a required field without a value gets a message
  // only from validIf; those questions have functions of their own.
  return Form(col, values).Message(field, language);
}

bool EvaluatesFormCondition(const Collection& col, const pb::PBField& field,
                            const pb::PBValues& values, const pb::PBCondition& condition) {
  return Form(col, values).Holds(field, condition);
}

}  // namespace ovra::model
