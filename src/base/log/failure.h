// Failures that are logged, with the place of the call and the stack, as they are returned:
//
//   if (!rows) return log::Failure(rows.error(), "Unable to read the geometries");
//
// Each function writes one ERROR entry. Any thread may call them.
#pragma once

#include <concepts>
#include <initializer_list>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::log {

// "File: database.cc Line: 12".
std::string whereAmI(std::source_location where = std::source_location::current());

namespace internal {

// A default argument cannot follow a parameter pack, so the first parameter notes the caller.
struct Cause {
  Cause(ovra::Error cause, std::source_location caller = std::source_location::current())
      : error(std::move(cause)), where(caller) {}
  Cause(std::optional<ovra::Error> cause,
        std::source_location caller = std::source_location::current())
      : error(std::move(cause)), where(caller) {}
  Cause(std::nullopt_t, std::source_location caller = std::source_location::current())
      : where(caller) {}

  std::optional<ovra::Error> error;
  std::source_location where;
};

template <class... Args>
struct LocatedFormat {
  template <std::convertible_to<std::string_view> Text>
  consteval LocatedFormat(const Text& text,
                          std::source_location caller = std::source_location::current())
      : format(text), where(caller) {}

  FormatString<Args...> format;
  std::source_location where;
};

ovra::Error Fail(const Cause& cause, std::initializer_list<std::string_view> messages);

}  // namespace internal

// Answers "MESSAGE, MESSAGE: CAUSE", which wraps the cause. The cause is an Error, an optional one
// or std::nullopt; without one the text is the messages alone.
template <class... Messages>
ovra::Error Failure(const internal::Cause& cause, const Messages&... messages) {
  return internal::Fail(cause, {std::string_view(messages)...});
}

template <class... Args>
ovra::Error Failuref(const internal::Cause& cause, FormatString<Args...> format,
                     const Args&... args) {
  return internal::Fail(cause, {Sprintf(format, args...)});
}

// This one also prints the stack to standard error.
ovra::Error FailureMsg(std::string_view message,
                       std::source_location where = std::source_location::current());

template <class... Args>
ovra::Error FailureMsgf(internal::LocatedFormat<std::type_identity_t<Args>...> format,
                        const Args&... args) {
  return internal::Fail({std::nullopt, format.where}, {Sprintf(format.format, args...)});
}

}  // namespace ovra::log
