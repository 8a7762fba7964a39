// UTF-8: validation, repair, and access to a text by characters (code points).
//
// Every function accepts any bytes. A byte that is not part of a valid sequence (overlong forms
// and surrogates are not valid) counts as one character and reads as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovra::text {

inline constexpr char32_t kReplacementChar = 0xFFFD;
inline constexpr std::string_view kReplacementText = "\xEF\xBF\xBD";

struct DecodedChar {
  char32_t code = kReplacementChar;
  size_t size = 0;  // Bytes taken: 1 for an invalid byte, 0 only for the empty text.
  bool valid = false;
};
// The first, or the last, character of the text.
DecodedChar DecodeChar(std::string_view text);
DecodedChar DecodeLastChar(std::string_view text);

// Appends the character's encoding; U+FFFD for a surrogate or a value beyond U+10FFFF.
void AppendChar(std::string& out, char32_t code);

bool IsValidUtf8(std::string_view text);
// The text with each run of invalid bytes replaced by one `replacement`.
std::string ToValidUtf8(std::string_view text, std::string_view replacement = kReplacementText);

size_t CharCount(std::string_view text);
// The first `count` characters, or the whole text when it has fewer.
std::string_view FirstChars(std::string_view text, size_t count);
// The longest prefix of at most `max_bytes` that does not end inside a character.
std::string_view TruncateUtf8(std::string_view text, size_t max_bytes);

// For iterating or indexing by character: `for (char32_t c : ToChars(text))`.
std::u32string ToChars(std::string_view text);
std::string FromChars(std::u32string_view chars);

// Reads ISO 8859-1 bytes.
std::string Latin1ToUtf8(std::string_view bytes);

}  // namespace ovra::text
