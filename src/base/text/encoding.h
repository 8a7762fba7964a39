// Bytes as text: base64 and hexadecimal. Bytes are held in std::string, as everywhere else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::text {

enum class Base64 {
  kStandard,     // "+" and "/", padded with "=".
  kStandardRaw,  // The same without padding.
  kUrl,          // "-" and "_", padded with "=".
  kUrlRaw,       // The same without padding, as in JSON Web Tokens.
};

std::string Base64Encode(std::string_view bytes, Base64 form = Base64::kStandard);

// For callers that own the buffer: Base64EncodeTo writes exactly Base64EncodedSize characters to
// `out`, and no terminator. The bytes may lie at the end of those characters, which saves a copy:
// the encoding then replaces them, since no digit is written before the bytes under it are read.
size_t Base64EncodedSize(size_t byte_count, Base64 form = Base64::kStandard);
void Base64EncodeTo(std::string_view bytes, char* out, Base64 form = Base64::kStandard);

// Skips carriage returns and line feeds. Any other character outside the alphabet, or wrong
// padding, fails with "illegal base64 data at input byte N" (counted from 0).
Result<std::string> Base64Decode(std::string_view text, Base64 form = Base64::kStandard);

// Two lower-case digits a byte.
std::string HexEncode(std::string_view bytes);
// Accepts both cases.
Result<std::string> HexDecode(std::string_view text);
// The value of a hexadecimal digit, or -1.
int HexDigitValue(char c);

}  // namespace ovra::text
