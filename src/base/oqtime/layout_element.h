// Splits a layout into its elements, for the writer and the reader in this module.

#pragma once

#include <array>
#include <string_view>

namespace ovra::oqtime::internal {

inline constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

inline constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

enum class Field {
  kLiteral,
  kYear,
  kMonth,
  kMonthName,
  kDay,
  kWeekdayName,
  kHour,
  kHour12,
  kMeridiem,
  kMinute,
  kSecond,
  kFraction,
  kZoneName,
  kOffset,
};

struct Element {
  // As it stands in the layout. Its length and first character tell the variants of a field apart:
  // "2", "02" and "_2".
  std::string_view text;
  Field field = Field::kLiteral;
};

// Removes the first element from `layout`. An empty layout gives an empty literal.
Element TakeElement(std::string_view& layout);

}  // namespace ovra::oqtime::internal
