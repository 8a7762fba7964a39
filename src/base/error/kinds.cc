/*
 * Makes errors that carry a typed payload, and reads those payloads back. The payload holds what
 * the plain text lacks, such as a translation or a wording for the log, and As finds it through
 * any wrapping.
 */
#include "base/error/kinds.h"

#include <utility>

namespace ovra {

const std::string& LocalizedError::ErrorInLan(std::string_view language_code) const {
  return language_code.starts_with('n') || language_code.starts_with('N') ? Norwegian : English;
}

const LocalizedError* OwnLocalizedError(const Error& error) {
  // As also searches the causes, so an error that has any is turned down first.
  return error.causes().empty() ? error.As<LocalizedError>() : nullptr;
}

Error NewLocalizedError(LocalizedError texts) {
  // Copied before the call, since texts is moved from there.
  std::string text = texts.English;
  return Error::With(std::move(texts), std::move(text));
}

Error NewErrorWithLogText(std::string text, std::string for_log) {
  return Error::With(LogText{std::move(for_log)}, std::move(text));
}

std::string LogTextOf(const Error& error) {
  if (error.As<LogText>() == nullptr) return error.text();
  if (error.causes().empty()) return error.As<LogText>()->ForLog;
  // A wrapping text holds each cause's text as it stands, in their order.
  std::string text = error.text();
  size_t from = 0;
  for (const Error& cause : error.causes()) {
    const size_t at = text.find(cause.text(), from);
    if (at == std::string::npos) continue;
    const std::string logged = LogTextOf(cause);
    text.replace(at, cause.text().size(), logged);
    // Continues after the replacement, so that text already put in is not matched again by a later
    // cause.
    from = at + logged.size();
  }
  return text;
}

Error NewEmptyResult(std::string message) { return Error::With(EmptyResult{message}, message); }

Error NewNoOpError(std::string reason) { return Error::With(NoOpError{reason}, reason); }

}  // namespace ovra
