/*
 * Sets the process's language from the user's code or from the store, under one key, and reports
 * each outcome in the log.
 */
#include "devadav/texts/language_choice.h"

#include "base/cache/values.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/text/unicode.h"

namespace ovra::apptexts {
namespace {

constexpr char kLanguageKey[] = "language";

}  // namespace

Status SetLanguage(cache::CacheRequestHandler& store, std::string_view code) {
  const std::string asked = text::ToLower(code);
  const std::string_view chosen =
      asked.starts_with('n') ? language::kNorwegian : language::kEnglish;
  // Set before storing, so that the choice holds for this run even when the write fails.
  language::SetCurrent(chosen);
  log::Infof("Got language '%v', sat language '%v'", asked, chosen);

  const Status stored = cache::BytesToCache(store, kLanguageKey, chosen);
  if (stored) {
    log::Debugf("Language sat to %v", chosen);
  } else {
    log::Errorf("Unable to set language: %v", stored.error());
  }
  return stored;
}

std::string GetLanguage(cache::CacheRequestHandler& store) {
  // The outer result tells of a failed read, the inner optional of a missing key. A failed read
  // leaves the language as it is, and the Norwegian default is not written back.
  if (const auto stored = cache::StringFromCache(store, kLanguageKey)) {
    language::SetCurrent(stored->value_or(std::string(language::kNorwegian)));
  } else {
    log::Errorf("Unable to read language from cache: %v", stored.error());
  }
  std::string current = language::Current();
  log::Debugf("Language is %v", current);
  return current;
}

}  // namespace ovra::apptexts
