// A text of the layer document in another language.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/value/record.h"

namespace ovra::featurelayer {

struct Translation {
  std::string Language;  // Compared exactly.
  std::string Key;       // The text that is translated.
  std::string Value;
};
RECORD(Translation) = {
    FIELD(Language, "language"),
    FIELD(Key, "key"),
    FIELD(Value, "value"),
};

// The first translation of `key` into the language, or null.
inline const std::string* FindTranslation(std::span<const Translation> translations,
                                          std::string_view key, std::string_view language) {
  for (const Translation& translation : translations) {
    if (translation.Language == language && translation.Key == key) return &translation.Value;
  }
  return nullptr;
}

}  // namespace ovra::featurelayer
