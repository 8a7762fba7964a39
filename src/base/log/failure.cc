/*
 * Builds an error from messages and an optional cause, and logs it with its place and stack;
 * Failure, Failuref and the FailureMsg functions all end in Fail.
 */
#include "base/log/failure.h"

#include <cstdio>

#include "base/log/log.h"
#include "base/stacktrace/stacktrace.h"

namespace ovra::log {

std::string whereAmI(std::source_location where) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  const std::string_view path = where.file_name();
  return Sprintf("File: %s Line: %d", path.substr(path.rfind('/') + 1), where.line());
}

ovra::Error internal::Fail(const Cause& cause, std::initializer_list<std::string_view> messages) {
  std::string text;
  // The separator is empty for the first message and ", " from then on.
  for (std::string_view separator; const std::string_view message : messages) {
    text.append(std::exchange(separator, ", ")).append(message);
  }
  ovra::Error error = cause.error ? cause.error->Wrap(text) : ovra::Error(text);
  log::Errorf("%s\n%s\n%s", error, whereAmI(cause.where), stacktrace::Current());
  return error;
}

ovra::Error FailureMsg(std::string_view message, std::source_location where) {
  std::fputs(stacktrace::Current().c_str(), stderr);
  return internal::Fail({std::nullopt, where}, {message});
}

}  // namespace ovra::log
