// Numbers from outside as integers. A plain cast or sum is undefined for NaN and for large numbers.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace ovra {

// Toward zero. A number beyond the range gives the nearer end of it, and NaN gives 0.
inline int64_t TruncateToInt64(double number) {
  if (std::isnan(number)) return 0;
  if (number >= 0x1p63) return std::numeric_limits<int64_t>::max();
  if (number <= -0x1p63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(number);
}

// The same to the nearest integer, halves away from zero.
inline int64_t RoundToInt64(double number) { return TruncateToInt64(std::round(number)); }

// The sum, or the end of the range that it lies beyond.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace ovra
