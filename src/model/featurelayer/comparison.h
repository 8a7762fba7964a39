// The operators of field logic, and what its evaluators have in common.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ovra::featurelayer {

enum class Operator {
  kEqual,           // "=="
  kNotEqual,        // "!="
  kLess,            // "<"
  kGreater,         // ">"
  kLessOrEqual,     // "<="
  kGreaterOrEqual,  // ">="
  kContains,        // "contains"
  kExists,          // "exists"
  kMissing,         // "missing"
  kValid,           // "valid"
  kUnknown,
};

Operator ParseOperator(std::string_view text);

// Doubles that differ by less than this are equal.
inline constexpr double kTolerance = 0.0001;
bool NearlyEqual(double a, double b);

// What `op` answers for two values that are ordered so; none unless it is one of the first six.
std::optional<bool> CompareByOrder(Operator op, std::partial_ordering order);

// The older form of a comparison, an attribute against a constant; none for an operator that the
// constant's kind does not have. Numbers have the first six, texts "==", "!=" and "contains".
std::optional<bool> CompareWithConstant(Operator op, int64_t value, int64_t constant);
std::optional<bool> CompareWithConstant(Operator op, double value, double constant);
std::optional<bool> CompareWithConstant(Operator op, std::string_view value,
                                        std::string_view constant);

}  // namespace ovra::featurelayer
