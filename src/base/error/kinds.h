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

// The texts of `error` when it is itself a localized error, else null. One that wraps a localized
// error has added words of its own, which have no translation, so it shows its own text. Valid
// while `error` is.
const LocalizedError* OwnLocalizedError(const Error& error);

Error NewLocalizedError(LocalizedError texts);
Error NewEmptyResult(std::string message);
Error NewNoOpError(std::string reason);

// Fills both formats with the same arguments.
template <class... Args>
Error NewLocalizedErrf(FormatString<Args...> norwegian, FormatString<Args...> english,
                       const Args&... args) {
  return NewLocalizedError({Sprintf(norwegian, args...), Sprintf(english, args...)});
}

}  // namespace ovra
