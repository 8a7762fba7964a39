// GoogleTest assertions on Result and Status.
#pragma once

#include <gmock/gmock.h>

#include <string>

#include "base/error/error.h"

namespace ovra {

// GoogleTest finds this by argument-dependent lookup and prints the error's text in failed
// assertions, so it must stay in the namespace of Error.
inline void PrintTo(const Error& error, std::ostream* out) { *out << error.text(); }

template <class T>
::testing::AssertionResult IsOk(const Result<T>& result) {
  if (result.has_value()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed with: " << result.error().text();
}

// Matches a failed Result whose error text contains `text`.
MATCHER_P(FailsWith, text, "fails with an error containing \"" + std::string(text) + "\"") {
  if (arg.has_value()) {
    *result_listener << "it succeeded";
    return false;
  }
  *result_listener << "the error is \"" << arg.error().text() << "\"";
  return arg.error().text().contains(text);
}

}  // namespace ovra

// Variadic, so that an expression with commas outside parentheses, as in template arguments,
// passes whole.
#define ASSERT_OK(...) ASSERT_TRUE(::ovra::IsOk(__VA_ARGS__))
#define EXPECT_OK(...) EXPECT_TRUE(::ovra::IsOk(__VA_ARGS__))

#define ASSERT_OK_AND_ASSIGN(lhs, ...) \
  OVRA_ASSERT_OK_AND_ASSIGN(OVRA_CONCAT(ovra_result_, __COUNTER__), lhs, __VA_ARGS__)
// A separate macro so that the name made from __COUNTER__ is expanded once and then used three
// times. It becomes several statements, so it needs braces under an if.
#define OVRA_ASSERT_OK_AND_ASSIGN(result, lhs, ...) \
  auto result = (__VA_ARGS__);                      \
  ASSERT_OK(result);                                \
  lhs = *std::move(result)
