// The kinds of error that many modules make and test for, with `error.As<Kind>()`.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra {

// A failure to show to the user, in their language. The text of its Error is the English one.
struct LocalizedError {
  std::string Norwegian;
  std::string English;

  // Norwegian for a language code that starts with "n" or "N", else English.
  const std::string& ErrorInLan(std::string_view language_code) const;
};

// A lookup found nothing, which its caller may not count as a failure.
struct EmptyResult {
  std::string Msg;
};

// An expected and harmless failure that needs no log line.
struct NoOpError {
  std::string Reason;
};

// A failure whose text names what the user typed, such as a stand's name: the user is shown the
// text, and a log line carries `ForLog`, the same failure without it.
struct LogText {
  std::string ForLog;
};

// The texts of `error` when it is itself a localized error, else null. One that wraps a localized
// error has added words of its own, which have no translation, so it shows its own text. Valid
// while `error` is.
const LocalizedError* OwnLocalizedError(const Error& error);

Error NewLocalizedError(LocalizedError texts);
// Shown as `text`, logged as `for_log`.
Error NewErrorWithLogText(std::string text, std::string for_log);

// The error's text as a log line may carry it: where the error, or a cause at any depth, has a
// LogText, that stands in the place of its text.
std::string LogTextOf(const Error& error);
Error NewEmptyResult(std::string message);
Error NewNoOpError(std::string reason);

// Fills both formats with the same arguments.
template <class... Args>
Error NewLocalizedErrf(FormatString<Args...> norwegian, FormatString<Args...> english,
                       const Args&... args) {
  return NewLocalizedError({Sprintf(norwegian, args...), Sprintf(english, args...)});
}

}  // namespace ovra
