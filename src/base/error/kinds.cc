#include "base/error/kinds.h"

namespace ovra {

const std::string& LocalizedError::ErrorInLan(std::string_view language_code) const {
  return language_code.starts_with('n') || language_code.starts_with('N') ? Norwegian : English;
}

const LocalizedError* OwnLocalizedError(const Error& error) {
  return error.causes().empty() ? error.As<LocalizedError>() : nullptr;
}

Error NewLocalizedError(LocalizedError texts) {
  std::string text = texts.English;
  return Error::With(std::move(texts), std::move(text));
}

Error NewEmptyResult(std::string message) { return Error::With(EmptyResult{message}, message); }

Error NewNoOpError(std::string reason) { return Error::With(NoOpError{reason}, reason); }

}  // namespace ovra
