// The printing and the shared rules of the billing tables. Internal to this module.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "documents/billing/skogkultur.h"

namespace ovra::billing {

// "%.2f" of the exact value; 0, and what is not a finite number, gives an empty cell.
std::string Cell(double value);
// Digits; 0 gives an empty cell.
std::string Cell(int64_t value);
inline std::string Cell(const std::string& text) { return text; }

// The sum of two plant counts; 0, and a log line, when it overflows 64 bits.
int64_t AddPlants(int64_t total, int64_t more);

// "B" and the stand, a space and the title; the title alone when the stand text is empty.
std::string TitleWithStand(std::string_view stand, std::string_view title);

// Both texts joined by `separator` when both are non-empty, else the one that is.
std::string JoinPresent(std::string_view a, std::string_view b, std::string_view separator);

}  // namespace ovra::billing
