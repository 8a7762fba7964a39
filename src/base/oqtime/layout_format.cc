/*
 * Writes a date by walking its layout: elements are taken off the front one by one, and the text
 * for each is appended. An instant is first turned into a civil reading in the given zone, so the
 * offset, the zone name and the clock fields come from one conversion. The element's own text
 * serves as the pattern that sets width, padding and length.
 */
#include <cstdlib>
#include <span>
#include <string>

#include "base/oqtime/layout.h"
#include "base/oqtime/layout_element.h"

namespace ovra::oqtime {
namespace {

using internal::Element;
using internal::Field;

// The width counts digits only, and the sign goes in front afterwards: -5 at width 2 gives "-05".
std::string Padded(int64_t number, size_t width, char padding = '0') {
  std::string digits = std::to_string(std::abs(number));
  if (digits.size() < width) digits.insert(0, width - digits.size(), padding);
  if (number < 0) digits.insert(0, 1, '-');
  return digits;
}

std::string Number(int number, std::string_view pattern) {
  return Padded(number, pattern.size(), pattern[0] == '_' ? ' ' : '0');
}

std::string Name(std::span<const std::string_view> names, int index, std::string_view pattern) {
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return "???";
  const std::string_view name = names[static_cast<size_t>(index)];
  return std::string(pattern.size() == 3 ? name.substr(0, 3) : name);
}

std::string Fraction(int nanosecond, std::string_view pattern) {
  // Cut, not rounded: 129999999 under ".00" gives "12". The padding to nine digits keeps leading
  // zeros in place.
  std::string digits = Padded(nanosecond, 9).substr(0, pattern.size() - 1);
  // When no digit but zero is left, the search gives npos, and npos + 1 is 0, so the whole text
  // goes and the point with it.
  if (pattern[1] == '9') digits.erase(digits.find_last_not_of('0') + 1);
  return digits.empty() ? digits : pattern[0] + digits;
}

std::string Offset(int seconds_east, std::string_view pattern) {
  if (seconds_east == 0 && pattern[0] == 'Z') return "Z";
  const int minutes = std::abs(seconds_east / 60);
  // An offset of less than a minute west shows as +00, not -00. -5400 gives 90 minutes, thus
  // "-01:30" under "-07:00".
  std::string text = (seconds_east <= -60 ? '-' : '+') + Padded(minutes / 60, 2);
  if (pattern.contains(':')) text += ':';
  if (pattern.ends_with("00")) text += Padded(minutes % 60, 2);
  return text;
}

std::string Write(const Civil& civil, const Element& element) {
  const std::string_view pattern = element.text;
  switch (element.field) {
    case Field::kLiteral:
      return std::string(pattern);
    case Field::kYear:
      return Number(pattern.size() == 2 ? std::abs(civil.year % 100) : civil.year, pattern);
    case Field::kMonth:
      return Number(civil.month, pattern);
    case Field::kMonthName:
      return Name(internal::kMonthNames, civil.month - 1, pattern);
    case Field::kDay:
      return Number(civil.day, pattern);
    case Field::kWeekdayName:
      return Name(internal::kWeekdayNames, civil.Weekday(), pattern);
    case Field::kHour:
      return Number(civil.hour, pattern);
    case Field::kHour12:
      // Midnight and noon both read 12: hours 0, 12 and 13 give 12, 12 and 1.
      return Number(civil.hour % 12 == 0 ? 12 : civil.hour % 12, pattern);
    case Field::kMeridiem:
      return civil.hour >= 12 ? std::string(pattern) : pattern == "PM" ? "AM" : "am";
    case Field::kMinute:
      return Number(civil.minute, pattern);
    case Field::kSecond:
      return Number(civil.second, pattern);
    case Field::kFraction:
      return Fraction(civil.nanosecond, pattern);
    case Field::kZoneName:
      return civil.zone.empty() ? Offset(civil.seconds_east, "-0700") : civil.zone;
    case Field::kOffset:
      return Offset(civil.seconds_east, pattern);
  }
  return {};
}

}  // namespace

std::string Format(const Civil& civil, std::string_view layout) {
  std::string text;
  while (!layout.empty()) text += Write(civil, internal::TakeElement(layout));
  return text;
}

std::string Format(Time t, std::string_view layout, const Zone& zone) {
  return Format(ToCivil(t, zone), layout);
}

std::string ToString(Time t, const Zone& zone) {
  return Format(t, "2006-01-02 15:04:05.999999999 -0700 MST", zone);
}

}  // namespace ovra::oqtime

std::string ovra::DefaultForm<ovra::Time>::Of(Time t) { return oqtime::ToString(t); }
