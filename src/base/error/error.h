// Errors as values: Error, Result<T> and the two early-return macros.
#pragma once

#include <any>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format/format.h"

namespace ovra {

// A failure that callers recognise by identity, however it has been wrapped since:
//
//   inline constexpr Sentinel kNotLoggedIn{"not logged in"};
//   return Error(kNotLoggedIn);
//   if (result.error().Is(kNotLoggedIn)) ...
struct Sentinel {
  std::string_view text;
};

// What went wrong: a text, the errors that caused it, and perhaps a sentinel or a typed payload.
// Immutable, cheap to copy, and safe to share between threads. There is no "no error" value; that
// is a successful Status or an empty optional.
class [[nodiscard]] Error {
 public:
  explicit Error(std::string text, std::vector<Error> causes = {});
  // `sentinel` has static storage. The second form gives the failure a text of its own.
  explicit Error(const Sentinel& sentinel);
  Error(const Sentinel& sentinel, std::string text, std::vector<Error> causes = {});

  // An error that As<Payload>() finds again.
  template <class Payload>
  static Error With(Payload payload, std::string text, std::vector<Error> causes = {}) {
    return Error(nullptr, std::any(std::move(payload)), std::move(text), std::move(causes));
  }

  // The whole message, that of any wrapped cause included.
  const std::string& text() const;
  std::span<const Error> causes() const;

  // Whether this error or any of its causes, at any depth, is `sentinel`.
  bool Is(const Sentinel& sentinel) const;

  // The first payload of this type in this error or its causes, or null. Valid while this error is.
  template <class Payload>
  const Payload* As() const {
    return std::any_cast<Payload>(FindPayload(typeid(Payload)));
  }

  // An error with the text "CONTEXT: TEXT" and this one as its cause.
  Error Wrap(std::string_view context) const;

  // Lets a function that returns a Result say `return Errorf(...)` or `return other.error()`.
  template <class T>
  operator std::expected<T, Error>() const {
    return std::expected<T, Error>(std::unexpect, *this);
  }

 private:
  struct Rep;

  Error(const Sentinel* sentinel, std::any payload, std::string text, std::vector<Error> causes);
  const std::any* FindPayload(const std::type_info& type) const;

  std::shared_ptr<const Rep> rep_;
};

template <class T>
using Result = std::expected<T, Error>;

// The result of an operation that answers nothing. Success is `return {};`.
using Status = Result<void>;

// Success for no errors, else one error whose causes they are, with one text to a line.
Status JoinErrors(std::vector<Error> errors);

namespace error_internal {

Error FromFormat(std::string_view format, std::span<const format_internal::Arg> args);

inline Error AddContext(Error error) { return error; }

template <class... Args>
Error AddContext(const Error& error, FormatString<Args...> format, const Args&... args) {
  return error.Wrap(Sprintf(format, args...));
}

}  // namespace error_internal

// An error with a formatted text. Each argument of a %w becomes one of its causes.
template <class... Args>
Error Errorf(FormatString<Args...> format, const Args&... args) {
  return error_internal::FromFormat(format.text, format_internal::Erase(args...));
}

}  // namespace ovra

// Returns the error of a failed Result from the enclosing function. A format and its arguments may
// follow; the error is then wrapped as "FORMATTED: CAUSE".
#define RETURN_IF_ERROR(expr, ...)                                                               \
  do {                                                                                           \
    if (const auto& ovra_status = (expr); !ovra_status.has_value()) {                            \
      return ::ovra::error_internal::AddContext(ovra_status.error() __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                                            \
  } while (false)

// The same, and on success moves the value into `lhs`, a variable or a declaration.
#define ASSIGN_OR_RETURN(lhs, expr, ...) \
  OVRA_ASSIGN_OR_RETURN(OVRA_CONCAT(ovra_result_, __COUNTER__), lhs, (expr), __VA_ARGS__)

#define OVRA_ASSIGN_OR_RETURN(result, lhs, expr, ...) \
  auto result = expr;                                 \
  RETURN_IF_ERROR(result, __VA_ARGS__);               \
  lhs = *std::move(result)
#define OVRA_CONCAT(a, b) OVRA_CONCAT_EXPANDED(a, b)
#define OVRA_CONCAT_EXPANDED(a, b) a##b
