/*
 * Keeps the process-wide language and its stored copy in step: GetLanguage() loads the stored
 * value into the process, SetLanguage() sets the process first and then stores.
 */
#include "planner/planner/language.h"

#include <string>

#include "base/cache/values.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/text/unicode.h"

namespace ovra::planner {

StringResult GetLanguage(cache::CacheRequestHandler* store) {
  if (store == nullptr) {
    language::SetCurrent(language::kNorwegian);
  } else if (Result<std::optional<std::string>> stored =
                 cache::StringFromCache(*store, kLanguageKey);
             !stored) {
    log::Errorf("Unable to read language from cache: %v", stored.error());
  } else {
    language::SetCurrent(stored->value_or(std::string(language::kNorwegian)));
  }
  // Read back from the process rather than from the store, so after a failed read the answer is
  // the language still in force, and Success is filled all the same.
  const std::string current = language::Current();
  log::Debugf("Language is %v", current);
  return {.Success = current};
}

Status SetLanguage(cache::CacheRequestHandler* store, std::string_view language) {
  const std::string given = text::ToLower(language);
  // Only the first letter counts: "NB_no" is lowered to "nb_no" and gives Norwegian, while "sv"
  // and an empty text give English.
  const std::string_view chosen =
      given.starts_with("n") ? language::kNorwegian : language::kEnglish;
  language::SetCurrent(chosen);
  log::Infof("Got language '%v', set language '%v'", given, chosen);
  if (store != nullptr) {
    if (Status saved = cache::BytesToCache(*store, kLanguageKey, chosen); !saved) {
      log::Errorf("Unable to set language: %v", saved.error());
      return saved;
    }
  }
  log::Debugf("Language set to %v", chosen);
  return {};
}

}  // namespace ovra::planner
