// Conditions, and the visibility and requiredness that they decide.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "base/format/format.h"
#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/number.h"
#include "model/collection/fields.h"
#include "model/collection/read_values.h"
#include "model/featurelayer/comparison.h"
#include "model/logic/field_logic.h"
#include "model/logic/rule_walk.h"

namespace ovra::model {
namespace {

using featurelayer::CompareByOrder;
using featurelayer::CompareWithConstant;
using featurelayer::Operator;
using Operand = pb::PBLogicOperand;

// An absent message field reads as a default message in protobuf, so this is false both for a
// condition that is absent and for one that is present but empty.
bool IsSet(const pb::PBCondition& condition) {
  return condition.value_case() != pb::PBCondition::VALUE_NOT_SET;
}

// The ComparePresent() overloads see two actual values. No answer means that the operator does not
// compare this type, which Compare() logs and turns into false.
std::optional<bool> ComparePresent(Operator op, int64_t a, int64_t b) {
  return CompareByOrder(op, a <=> b);
}

std::optional<bool> ComparePresent(Operator op, double a, double b) {
  // Only equality allows for the tolerance. The ordering operators below compare the exact
  // numbers.
  if (op == Operator::kEqual) return featurelayer::NearlyEqual(a, b);
  if (op == Operator::kNotEqual) return std::abs(a - b) >= featurelayer::kTolerance;
  return CompareByOrder(op, a <=> b);
}

std::optional<bool> ComparePresent(Operator op, const std::string& a, const std::string& b) {
  // Only text has this operator, which is why EvaluatesNamed() sends kContains to the text
  // comparison whatever the field's type is.
  if (op == Operator::kContains) return a.contains(b);
  return CompareByOrder(op, a <=> b);
}

// An operand without a value differs from everything, and is not ordered against anything.
template <typename T>
bool Compare(const std::string& op_text, const std::optional<T>& a, const std::optional<T>& b) {
  const Operator op = featurelayer::ParseOperator(op_text);
  const std::optional<bool> answer = ComparePresent(op, a.value_or(T{}), b.value_or(T{}));
  if (!answer) {
    log::Warnf("Unknown operator %v", op_text);
    return false;
  }
  // With a missing left side and 5 on the right, kNotEqual is true and every other operator false.
  // Two missing operands are also not equal to each other.
  return a && b ? *answer : op == Operator::kNotEqual;
}

// One question about one feature.
class Evaluator {
 public:
  Evaluator(const Collection& col, const pb::PBValues& values) : col_(col), values_(values) {}

  // A BLOB is hidden whatever its condition says. For other fields a set condition decides alone,
  // and only without one does the name count: "note_" is hidden and "note" is shown.
  bool Visible(const pb::PBField& field, const pb::PBCondition& condition) {
    if (field.type() == pb::PBField::BLOB) return false;
    return IsSet(condition) ? Holds(condition, /*unset=*/true) : !field.name().ends_with('_');
  }

  // `unset` is the answer for a condition, at any depth, in which nothing is set.
  bool Holds(const pb::PBCondition& condition, bool unset) {
    // The walk handles the nesting and asks the lambda about the leaves. Rules that lead to other
    // fields come back through the same walk_, so one walk spans the whole question.
    return walk_.Holds(condition, [&](const pb::PBCondition& leaf) {
      return leaf.has_field() ? EvaluatesField(leaf.field()) : unset;
    });
  }

 private:
  bool EvaluatesField(const pb::PBLogicFieldValue& rule) {
    const Operator op = featurelayer::ParseOperator(rule.operator_());
    // A rule without an operator is false whatever its operands are.
    if (rule.operator_().empty()) return false;
    // The operand form takes precedence, so the deprecated value is read only when there is no
    // left operand.
    if (rule.has_lhs()) return EvaluatesOperands(rule, op);
    return rule.has_deprecatedvalue() && EvaluatesOldForm(rule.deprecatedvalue(), op);
  }

  bool EvaluatesOperands(const pb::PBLogicFieldValue& rule, Operator op) {
    const bool unary =
        op == Operator::kValid || op == Operator::kExists || op == Operator::kMissing;
    // An unknown field makes the rule false even for kNotEqual. The unary operators do not use the
    // right side, so a bad name there does no harm to them. The dereference of FieldForName()
    // below relies on this check.
    if (NamesUnknownField(rule.lhs()) || (!unary && NamesUnknownField(rule.rhs()))) return false;

    const Operand& left = rule.lhs();
    if (left.kind_case() == Operand::KIND_NOT_SET) return false;
    if (left.has_fieldname()) return EvaluatesNamed(*col_.FieldForName(left.fieldname()), rule, op);

    // A literal on the left always exists, and it is missing only if it is blank text, so ""
    // satisfies both operators.
    if (op == Operator::kExists) return true;
    if (op == Operator::kMissing) return left.has_stringval() && text::IsBlank(left.stringval());
    // The kind of the left literal decides how the right side is read. With 5 on the left, the
    // text "5.4" is rounded to 5 and is equal; with 5.0 on the left it stays 5.4 and is not.
    return CompareAs(left.has_intval()      ? pb::PBField::INT
                     : left.has_doubleval() ? pb::PBField::FLOAT
                                            : pb::PBField::STRING,
                     rule);
  }

  bool EvaluatesNamed(const pb::PBField& left, const pb::PBLogicFieldValue& rule, Operator op) {
    switch (op) {
      case Operator::kValid:
        // A hidden field counts as valid without being validated, so a value that the user cannot
        // see does not fail the rule.
        return walk_.Valid(left, [&] {
          return !Visible(left, left.logic().visibleif()) ||
                 !HasValidationError(col_, left, values_);
        });
      case Operator::kExists:
        return Exists(left.name());
      case Operator::kMissing:
        return !HoldsValue(ValueForFieldID(values_, left.fieldid()));
      case Operator::kContains:
        return CompareAs(pb::PBField::STRING, rule);
      default:
        break;
    }
    // The left field's type governs both operands, so the right side is converted to it before the
    // comparison.
    const auto type = col_.AttrTypeForId(left.fieldid());
    if (!type) {
      log::Warnf("Unable to get field type for field %v: %v", left.fieldid(), type.error());
      return false;
    }
    return CompareAs(*type, rule);
  }

  // A field without a value compares as 0 or "" here.
  bool EvaluatesOldForm(const pb::PBNamedValue& constant, Operator op) const {
    const std::string& name = constant.fieldname();
    // Stays empty if the constant carries no value or the operator is not one that compares with a
    // constant. The operators kExists and kMissing are then tried below.
    std::optional<bool> answer;
    if (constant.has_intval()) {
      answer =
          CompareWithConstant(op, IntValueForAttrNameNoErr(col_, values_, name), constant.intval());
    } else if (constant.has_doubleval()) {
      answer = CompareWithConstant(op, DoubleValueForAttrNameNoErr(col_, values_, name),
                                   constant.doubleval());
    } else if (constant.has_stringval()) {
      answer = CompareWithConstant(op, StringValueForAttrNameNoErr(col_, values_, name),
                                   constant.stringval());
    }
    if (answer) return *answer;
    if (op == Operator::kExists) return Exists(name);
    if (op != Operator::kMissing) return false;
    const auto entry = valueForAttrName(col_, values_, name);
    // Needs a successful lookup that found no entry. A stored 0 or "" is therefore not missing
    // here, though Exists() denies it too.
    return entry && *entry == nullptr;
  }

  bool NamesUnknownField(const Operand& operand) const {
    return operand.has_fieldname() && col_.FieldForName(operand.fieldname()) == nullptr;
  }

  // A stored 0 or "" counts as not existing, and so does a failed lookup.
  bool Exists(const std::string& name) const {
    const pb::PBValue* entry = valueForAttrName(col_, values_, name).value_or(nullptr);
    return entry != nullptr &&
           (!entry->stringval().empty() || entry->intval() != 0 || entry->doubleval() != 0);
  }

  // Takes the operator from the rule's text, which Compare() needs for its log line. Types other
  // than these three give false, even for kNotEqual.
  bool CompareAs(pb::PBField::Type type, const pb::PBLogicFieldValue& rule) const {
    switch (type) {
      case pb::PBField::STRING:
        return Compare(rule.operator_(), AsText(rule.lhs()), AsText(rule.rhs()));
      case pb::PBField::INT:
        return Compare(rule.operator_(), AsInt(rule.lhs()), AsInt(rule.rhs()));
      case pb::PBField::FLOAT:
        return Compare(rule.operator_(), AsDouble(rule.lhs()), AsDouble(rule.rhs()));
      default:
        return false;
    }
  }

  std::optional<int64_t> AsInt(const Operand& operand) const {
    if (operand.has_intval()) return operand.intval();
    // Field values are read as integers directly, since large ones would lose digits on the way
    // through double. Text and double literals do go through AsDouble() and are rounded.
    if (operand.has_fieldname()) {
      // A failed lookup becomes a missing operand, here and in the other two conversions, so it
      // makes only kNotEqual true.
      return IntValueForAttrName(col_, values_, operand.fieldname()).value_or(std::nullopt);
    }
    const std::optional<double> number = AsDouble(operand);
    if (!number) return std::nullopt;
    return RoundToInt64(*number);
  }

  std::optional<double> AsDouble(const Operand& operand) const {
    switch (operand.kind_case()) {
      case Operand::kIntVal:
        return static_cast<double>(operand.intval());
      case Operand::kDoubleVal:
        return operand.doubleval();
      case Operand::kStringVal:
        if (const auto number = text::ParseDouble(operand.stringval())) return *number;
        // Text that is not a number, such as "abc", counts as a missing operand and not as 0.
        return std::nullopt;
      case Operand::kFieldName:
        return DoubleValueForAttrName(col_, values_, operand.fieldname()).value_or(std::nullopt);
      default:
        return std::nullopt;
    }
  }

  std::optional<std::string> AsText(const Operand& operand) const {
    switch (operand.kind_case()) {
      case Operand::kIntVal:
        return std::to_string(operand.intval());
      case Operand::kDoubleVal:
        return Sprintf("%v", operand.doubleval());
      case Operand::kStringVal:
        return operand.stringval();
      case Operand::kFieldName:
        return StringValueForAttrName(col_, values_, operand.fieldname()).value_or(std::nullopt);
      default:
        return std::nullopt;
    }
  }

  // Both references must outlive the evaluator. The functions below create one for each question
  // and drop it with the answer.
  const Collection& col_;
  const pb::PBValues& values_;
  RuleWalk walk_;
};

}  // namespace

// Unlike IsVisible(), this ignores the field's name: an empty condition holds even for a field
// whose name ends in an underscore.
bool EvaluatesCondition(const Collection& col, const pb::PBField& field, const pb::PBValues& values,
                        const pb::PBCondition& condition) {
  return field.type() != pb::PBField::BLOB &&
         Evaluator(col, values).Holds(condition, /*unset=*/true);
}

bool IsVisible(const Collection& col, const pb::PBField& field, const pb::PBValues& values,
               const pb::PBCondition& condition) {
  return Evaluator(col, values).Visible(field, condition);
}

bool IsFieldVisible(const Collection& col, const pb::PBField& field, const pb::PBValues& values) {
  return IsVisible(col, field, values, field.logic().visibleif());
}

bool IsRequired(const Collection& col, const pb::PBField& field, const pb::PBValues& values,
                const pb::PBCondition& condition) {
  // This default also answers for empty conditions nested inside a set one, so the same rule can
  // give different results for an editable and a read-only field.
  const bool by_default = field.editable() && !field.nullable();
  return field.type() != pb::PBField::BLOB && Evaluator(col, values).Holds(condition, by_default);
}

// Goes through the fields in collection order and stops at the first that is required but has no
// value, or whose value cannot be looked up. The caller tells the two apart by whether error is
// set.
MissingField FirstMissingField(const Collection& col, const pb::PBValues& values) {
  for (const pb::PBField& field : col.Fields.fields()) {
    const pb::PBLogic& logic = field.logic();
    if (IsSystemField(field)) continue;
    // Only an explicit condition exempts a hidden field. One that is hidden merely by the
    // underscore at the end of its name is still checked.
    if (logic.has_visibleif() && !IsVisible(col, field, values, logic.visibleif())) continue;
    // Without a condition even a BLOB field can be required here, unlike in IsRequired().
    const bool required = logic.has_requiredif()
                              ? IsRequired(col, field, values, logic.requiredif())
                              : field.editable() && !field.nullable();
    if (!required) continue;

    const auto entry = valueForAttrId(col, values, field.fieldid());
    // A failed lookup ends the search, so later fields are not examined.
    if (!entry) {
      log::Warnf("Unable to get value for field %v: %v", field.name(), entry.error());
      return {.field = &field, .error = entry.error()};
    }
    if (isMissingValue(field, *entry)) {
      log::Debugf("Field %v in %v is required, but does not have a value", field.name(), col.Name);
      return {.field = &field, .error = std::nullopt};
    }
  }
  return {};
}

}  // namespace ovra::model
