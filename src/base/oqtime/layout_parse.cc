/*
 * Reads a text by walking the layout and the text side by side: an element comes off the layout,
 * and the matching part comes off the text into a civil reading. A failed element ends the reading
 * with an error. Checks that need several fields, such as the day against its month, wait until
 * the layout is used up, and the offset is settled last. The public functions differ in the
 * layouts they try and in what they do with the fraction and the offset.
 */
#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "base/oqtime/layout.h"
#include "base/oqtime/layout_element.h"

namespace ovra::oqtime {
namespace {

using internal::Element;
using internal::Field;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
// Bit 0x20 is what sets ASCII capitals apart from small letters, so setting it in both drops the
// case.
bool SameLetter(char a, char letter) { return (a | 0x20) == (letter | 0x20); }

// Reads one text. Each Read function consumes its part of `rest_`, or answers false.
class Reader {
 public:
  Reader(std::string_view layout, std::string_view text)
      : layout_(layout), text_(text), rest_(text) {}

  Result<Civil> ReadAll(const Zone& zone) {
    for (std::string_view layout = layout_; !layout.empty();) {
      const Element element = internal::TakeElement(layout);
      // Kept for the error message, because a Read that fails may have consumed some of the text
      // already.
      const std::string_view at = rest_;
      if (Read(element, layout)) continue;
      if (!out_of_range_.empty()) {
        return Errorf("parsing time %q: %s out of range", text_, out_of_range_);
      }
      return Errorf("parsing time %q as %q: cannot parse %q as %q", text_, layout_, at,
                    element.text);
    }
    if (!rest_.empty()) return Errorf("parsing time %q: extra text: %q", text_, rest_);
    // Only now are the month and year surely known, since a layout such as "02.01.2006" has the
    // day first.
    if (civil_.day < 1 || civil_.day > DaysInMonth(civil_.year, civil_.month)) {
      return Errorf("parsing time %q: day out of range", text_);
    }
    // Also left to the end, as the marker may come after the hour: 12 AM gives 0, 12 PM gives 12
    // and 2 PM gives 14.
    if (afternoon_) civil_.hour = civil_.hour % 12 + (*afternoon_ ? 12 : 0);
    return Placed(zone);
  }

 private:
  bool Read(const Element& element, std::string_view layout_after) {
    const std::string_view pattern = element.text;
    // The padded "01" asks for two digits; "1" and "_2" take one or two.
    const size_t digits = pattern[0] == '0' ? 2 : 1;
    int ignored = 0;
    switch (element.field) {
      case Field::kLiteral:
        return ReadLiteral(pattern);
      case Field::kYear:
        return ReadYear(pattern.size());
      case Field::kMonth:
        return ReadNumber(digits, 2, civil_.month) && InRange(civil_.month, 1, 12, "month");
      case Field::kMonthName:
        return ReadName(internal::kMonthNames, pattern, civil_.month);
      case Field::kDay:
        // There may be none left, as a literal blank before this has already taken the whole run,
        // as in "Mar  5".
        if (pattern[0] == '_') Skip(" ");
        return ReadNumber(digits, 2, civil_.day);
      case Field::kWeekdayName:
        return ReadName(internal::kWeekdayNames, pattern, ignored);
      case Field::kHour:
        return ReadNumber(1, 2, civil_.hour) && InRange(civil_.hour, 0, 23, "hour");
      case Field::kHour12:
        return ReadNumber(digits, 2, civil_.hour) && InRange(civil_.hour, 0, 12, "hour");
      case Field::kMeridiem:
        afternoon_ = Skip(pattern);
        return *afternoon_ || Skip(pattern == "PM" ? "AM" : "am");
      case Field::kMinute:
        return ReadNumber(digits, 2, civil_.minute) && InRange(civil_.minute, 0, 59, "minute");
      case Field::kSecond:
        return ReadSecond(digits, layout_after);
      case Field::kFraction:
        // ".000" wants its point and exactly three digits, while a pattern of nines takes a
        // fraction of another length or none.
        return ReadFraction() == pattern.size() || pattern[1] == '9';
      case Field::kZoneName:
        return ReadZoneName();
      case Field::kOffset:
        return ReadOffset(pattern);
    }
    return false;
  }

  bool Skip(std::string_view prefix) {
    if (!rest_.starts_with(prefix)) return false;
    rest_.remove_prefix(prefix.size());
    return true;
  }

  // A blank in the layout stands for one or more.
  bool ReadLiteral(std::string_view literal) {
    for (size_t i = 0; i < literal.size(); ++i) {
      // A run of blanks in the layout was matched by its first blank.
      if (i > 0 && literal[i] == ' ' && literal[i - 1] == ' ') continue;
      if (!Skip(literal.substr(i, 1))) return false;
      while (literal[i] == ' ' && Skip(" ")) {
      }
    }
    return true;
  }

  bool ReadNumber(size_t min_digits, size_t max_digits, int& number) {
    size_t length = 0;
    number = 0;
    while (length < std::min(max_digits, rest_.size()) && IsDigit(rest_[length])) {
      number = number * 10 + (rest_[length++] - '0');
    }
    rest_.remove_prefix(length);
    return length >= min_digits;
  }

  bool InRange(int number, int low, int high, std::string_view name) {
    if (number >= low && number <= high) return true;
    out_of_range_ = name;
    return false;
  }

  bool ReadYear(size_t digits) {
    if (!ReadNumber(digits, digits, civil_.year)) return false;
    // 69 gives 1969 and 68 gives 2068.
    if (digits == 2) civil_.year += civil_.year >= 69 ? 1900 : 2000;
    return true;
  }

  // In any case. `position` counts from 1.
  bool ReadName(std::span<const std::string_view> names, std::string_view pattern, int& position) {
    position = 0;
    for (std::string_view name : names) {
      ++position;
      if (pattern.size() == 3) name = name.substr(0, 3);
      if (std::ranges::equal(rest_.substr(0, name.size()), name, SameLetter)) {
        rest_.remove_prefix(name.size());
        return true;
      }
    }
    return false;
  }

  bool ReadSecond(size_t digits, std::string_view layout_after) {
    if (!ReadNumber(digits, 2, civil_.second) || !InRange(civil_.second, 0, 59, "second")) {
      return false;
    }
    // A fraction that the layout itself asks for next is left for that element. Otherwise one is
    // taken here, so "09.5Z" fits "05Z07:00".
    if (internal::TakeElement(layout_after).field != Field::kFraction) ReadFraction();
    return true;
  }

  // Reads a fraction if there is one, and answers its length with the point.
  size_t ReadFraction() {
    if (rest_.size() < 2 || (rest_[0] != '.' && rest_[0] != ',') || !IsDigit(rest_[1])) return 0;
    size_t length = 1;
    // ".12" adds 100,000,000 and 20,000,000. After nine digits the weight is 0, so further digits
    // are consumed but count for nothing.
    for (int weight = 100'000'000; length < rest_.size() && IsDigit(rest_[length]); weight /= 10) {
      civil_.nanosecond += weight * (rest_[length++] - '0');
    }
    rest_.remove_prefix(length);
    return length;
  }

  bool ReadZoneName() {
    const auto length =
        static_cast<size_t>(std::ranges::find_if_not(rest_, IsUpper) - rest_.begin());
    // Six capitals or more are refused, not cut short.
    if (length < 3 || length > 5) return false;
    zone_name_ = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return true;
  }

  bool ReadOffset(std::string_view pattern) {
    if (pattern[0] == 'Z' && Skip("Z")) {
      seconds_east_ = 0;
      return true;
    }
    const bool west = Skip("-");
    int hours = 0;
    int minutes = 0;
    if ((!west && !Skip("+")) || !ReadNumber(2, 2, hours)) return false;
    if (pattern.contains(':') && !Skip(":")) return false;
    if (pattern.ends_with("00") && !ReadNumber(2, 2, minutes)) return false;
    // "-01:30" gives -60 * 90 = -5400.
    seconds_east_ = (west ? -60 : 60) * (hours * 60 + minutes);
    return InRange(hours, 0, 24, "time zone offset hour") &&
           InRange(minutes, 0, 60, "time zone offset minute");
  }

  // The reading with its offset: the text's own, else that of `zone`. An abbreviation alone does
  // not tell an offset, so one that is not `zone`'s counts as UTC.
  Civil Placed(const Zone& zone) {
    if (!seconds_east_) {
      Civil in_zone = InZone(civil_, zone);
      if (zone_name_.empty() || zone_name_ == in_zone.zone) return in_zone;
    }
    civil_.seconds_east = seconds_east_.value_or(0);
    if (!zone_name_.empty() || civil_.seconds_east != 0) civil_.zone = zone_name_;
    return civil_;
  }

  // These are views, so the layout and the text must outlive the Reader.
  const std::string_view layout_;
  const std::string_view text_;
  std::string_view rest_;
  std::string_view out_of_range_;  // The name of the field that was.

  Civil civil_{.year = 0};
  std::optional<bool> afternoon_;
  // Empty when the text gave no offset, which differs from the 0 that "Z" gives.
  std::optional<int> seconds_east_;
  std::string_view zone_name_;
};

}  // namespace

Result<Civil> ParseCivil(std::string_view layout, std::string_view text, const Zone& zone) {
  return Reader(layout, text).ReadAll(zone);
}

Result<Time> Parse(std::string_view layout, std::string_view text, const Zone& zone) {
  ASSIGN_OR_RETURN(const Civil civil, ParseCivil(layout, text, zone));
  return civil.ToTime();
}

Result<Time> ParseLenient(std::string_view text) {
  // This layout needs an offset, so a text without one fails here and is read again as UTC. If
  // both fail, the second error is returned.
  if (Result<Time> zoned = Parse(kRfc3339, text)) return zoned;
  return Parse(kDateTTime, text, Zone::Utc());
}

Result<Time> TimeFromTFormattedString(std::string_view text) {
  const std::string_view seconds = text.substr(0, kDateTTime.size());
  std::string_view rest = text.substr(seconds.size());
  if (rest.starts_with('.')) {
    rest.remove_prefix(std::min(rest.find_first_not_of("0123456789", 1), rest.size()));
  }
  // The offset counts where there is one; any other ending is passed over, as is the fraction.
  if (!rest.empty()) {
    // The stamp is joined to what follows the fraction, so "07:08:09.123+02:00" is read as
    // "07:08:09+02:00". If this fails, the stamp alone is read as UTC.
    if (Result<Time> zoned = Parse(kRfc3339, std::string(seconds).append(rest))) return zoned;
  }
  return Parse(kDateTTime, seconds);
}

}  // namespace ovra::oqtime
