// Strict reading of numbers and booleans from text, independent of the process locale.
//
// The whole text must be the value: no white space, no digit separators, nothing after it.
// Failures read `parsing "12x": invalid syntax` or `parsing "1e999": value out of range`.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error/error.h"

namespace ovra::text {

// Digits of the base (2 to 36, without a prefix such as "0x") after an optional "+" or "-".
Result<int64_t> ParseInt(std::string_view text, int base = 10);
Result<int32_t> ParseInt32(std::string_view text, int base = 10);
// As ParseInt, but without a sign.
Result<uint64_t> ParseUint(std::string_view text, int base = 10);

// A decimal number with "." as its point and an optional sign and exponent (".5", "5.", "+1e3"),
// correctly rounded; also "inf", "infinity" and "nan" in any case. A number too large for a double
// is out of range; one too small reads as zero.
Result<double> ParseDouble(std::string_view text);
// As ParseDouble, but infinity and NaN are invalid.
Result<double> ParseFiniteDouble(std::string_view text);

// "1", "t", "T", "true", "True", "TRUE", or "0", "f", "F", "false", "False", "FALSE".
Result<bool> ParseBool(std::string_view text);

}  // namespace ovra::text
