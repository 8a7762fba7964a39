/*
 * Turns operator spellings into Operator values and applies them to pairs of integers, doubles or
 * texts. Integers, and doubles outside the equality operators, are reduced to an ordering that
 * CompareByOrder() judges; texts are handled apart. An empty optional means that the operator does
 * not exist for that kind, which callers must keep apart from false.
 */
#include "model/featurelayer/comparison.h"

#include <cmath>
#include <utility>

namespace ovra::featurelayer {
namespace {

constexpr std::pair<std::string_view, Operator> kOperators[] = {
    {"==", Operator::kEqual},
    {"!=", Operator::kNotEqual},
    {"<", Operator::kLess},
    {">", Operator::kGreater},
    {"<=", Operator::kLessOrEqual},
    {">=", Operator::kGreaterOrEqual},
    {"contains", Operator::kContains},
    {"exists", Operator::kExists},
    {"missing", Operator::kMissing},
    {"valid", Operator::kValid},
};

}  // namespace

// The match is exact, so another letter case or a stray space gives kUnknown.
Operator ParseOperator(std::string_view text) {
  for (const auto& [name, op] : kOperators) {
    if (name == text) return op;
  }
  return Operator::kUnknown;
}

bool NearlyEqual(double a, double b) { return std::abs(a - b) < kTolerance; }

// Unordered values, as with a NaN, satisfy only kNotEqual.
std::optional<bool> CompareByOrder(Operator op, std::partial_ordering order) {
  switch (op) {
    case Operator::kEqual:
      return std::is_eq(order);
    case Operator::kNotEqual:
      return std::is_neq(order);
    case Operator::kLess:
      return std::is_lt(order);
    case Operator::kGreater:
      return std::is_gt(order);
    case Operator::kLessOrEqual:
      return std::is_lteq(order);
    case Operator::kGreaterOrEqual:
      return std::is_gteq(order);
    default:
      return std::nullopt;
  }
}

std::optional<bool> CompareWithConstant(Operator op, int64_t value, int64_t constant) {
  return CompareByOrder(op, value <=> constant);
}

// Only "==" and "!=" use the tolerance. The other operators compare exactly, so 2.00005 is equal
// to 2 and also greater than it.
std::optional<bool> CompareWithConstant(Operator op, double value, double constant) {
  if (op == Operator::kEqual) return NearlyEqual(value, constant);
  if (op == Operator::kNotEqual) return std::abs(value - constant) > kTolerance;
  return CompareByOrder(op, value <=> constant);
}

std::optional<bool> CompareWithConstant(Operator op, std::string_view value,
                                        std::string_view constant) {
  if (op == Operator::kEqual) return value == constant;
  if (op == Operator::kNotEqual) return value != constant;
  // Case counts, and an empty constant is contained in every text.
  if (op == Operator::kContains) return value.contains(constant);
  return std::nullopt;
}

}  // namespace ovra::featurelayer
