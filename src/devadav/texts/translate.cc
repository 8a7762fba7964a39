/*
 * Finds markers in plain texts or in the strings of a JSON document, cuts what each holds by its
 * substring operator, and looks up the English twin unless the language is Norwegian.
 * translateJsonTexts walks the document string by string and hands decoded texts to
 * translateSubstrings, which calls handleSubStringOperator and then Translate for each marker. The
 * functions share no state but the process's current language.
 */
#include "devadav/texts/translate.h"

#include <algorithm>
#include <cstdint>

#include "base/language/language.h"
#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/value/json.h"
#include "base/value/json_writer.h"
#include "devadav/texts/table.h"

namespace ovra::apptexts {
namespace {

constexpr size_t kNone = std::string_view::npos;

int64_t PositionOr(std::string_view digits, int64_t fallback) {
  if (digits.empty()) return fallback;
  const auto position = text::ParseInt(digits);
  if (!position) log::Errorf("Unable to create substring operator: %v", position.error());
  return position.value_or(fallback);
}

// The length of the JSON string that begins at `json`, with its quotes, or all of `json` when it
// is not closed.
size_t QuotedLength(std::string_view json) {
  // Starts after the opening quote. A backslash skips the byte after it, so that an escaped quote
  // does not close the string.
  for (size_t at = 1; at < json.size(); ++at) {
    if (json[at] == '\\') {
      ++at;
    } else if (json[at] == '"') {
      return at + 1;
    }
  }
  return json.size();
}

}  // namespace

std::string Translate(std::string_view norwegian) {
  return Translate(norwegian, language::Current());
}

std::string Translate(std::string_view norwegian, std::string_view language_code) {
  return std::string(language_code.starts_with('n') ? norwegian : InEnglish(norwegian));
}

std::string translateSubstrings(std::string_view text) {
  constexpr std::string_view kOpening = "TR(";
  std::string out;
  for (size_t start = text.find(kOpening); start != kNone; start = text.find(kOpening)) {
    const size_t end = text.find(')', start);
    // An unclosed marker and all that follows it are copied as they stand.
    if (end == kNone) break;
    const size_t inner = start + kOpening.size();
    out += text.substr(0, start);
    out += Translate(handleSubStringOperator(text.substr(inner, end - inner)));
    text.remove_prefix(end + 1);
  }
  out += text;
  return out;
}

std::string translateJsonTexts(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  while (!json.empty()) {
    const size_t quote = json.find('"');
    out += json.substr(0, quote);
    if (quote == kNone) break;
    json.remove_prefix(quote);
    const std::string_view quoted = json.substr(0, QuotedLength(json));
    json.remove_prefix(quoted.size());
    // Copied byte for byte, which keeps the escapes as they were written.
    if (!quoted.contains("TR(")) {
      out += quoted;
      continue;
    }
    // Decoded first, since the table compares exactly and an escaped letter would not match;
    // quoting again escapes whatever the translation brings in.
    const Result<std::string> text = ParseJson<std::string>(quoted);
    out += text ? QuoteJson(translateSubstrings(*text)) : std::string(quoted);
  }
  return out;
}

std::string_view handleSubStringOperator(std::string_view text) {
  const size_t open = text.find('[');
  if (text.starts_with("{{") || open == kNone || !text.contains(':') || !text.contains(']')) {
    return text;
  }
  const auto length = static_cast<int64_t>(open);
  int64_t start = 0;
  int64_t end = length;
  if (const size_t colon = text.find(':', open); colon != kNone) {
    start = PositionOr(text.substr(open + 1, colon - open - 1), 0);
    if (const size_t close = text.find(']', open); close != kNone && close > colon) {
      end = PositionOr(text.substr(colon + 1, close - colon - 1), length);
    }
  }
  // The end is settled first, as it bounds the start. For "abcdefgh[:-2]" it is 8 - 2 = 6. The sum
  // cannot overflow, because length is not negative.
  end = std::clamp<int64_t>(end < 0 ? length + end : end, 0, length);
  start = std::clamp<int64_t>(start, 0, end);
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

}  // namespace ovra::apptexts
