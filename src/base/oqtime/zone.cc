#include "base/oqtime/zone.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace ovra::oqtime {
namespace {

constexpr int64_t kSecondsPerDay = 86'400;
constexpr int64_t kNanosPerSecond = 1'000'000'000;

// The calendar repeats after 400 years. Counting whole cycles apart lifts the limit of about 32,000
// years that std::chrono's calendar has.
constexpr int64_t kYearsPerCycle = 400;
constexpr int64_t kDaysPerCycle = 146'097;

// About 300 million years: any year within it fits an int.
constexpr int64_t kMaxSeconds = 10'000'000'000'000'000;

struct Division {
  int64_t quotient;
  int remainder;  // Never negative.
};

Division FloorDivide(int64_t a, int64_t b) {
  const int64_t quotient = a / b - (a % b < 0 ? 1 : 0);
  return {quotient, static_cast<int>(a - quotient * b)};
}

// The month and the day may be out of range.
int64_t DaysSince1970(int64_t year, int64_t month, int64_t day) {
  const auto [extra_years, month_index] = FloorDivide(month - 1, 12);
  const auto [cycles, year_in_cycle] = FloorDivide(year + extra_years, kYearsPerCycle);
  const std::chrono::sys_days first = std::chrono::year(year_in_cycle) / (month_index + 1) / 1;
  return cycles * kDaysPerCycle + first.time_since_epoch().count() + day - 1;
}

Civil CivilAt(int64_t seconds, int64_t nanoseconds, const Zone& zone) {
  const auto [carry, nanosecond] = FloorDivide(nanoseconds, kNanosPerSecond);
  seconds = std::clamp(seconds + carry, -kMaxSeconds, kMaxSeconds);
  Zone::Offset offset = zone.OffsetAt(seconds);
  const auto [days, second_of_day] = FloorDivide(seconds + offset.seconds_east, kSecondsPerDay);
  const auto [cycles, day_in_cycle] = FloorDivide(days, kDaysPerCycle);
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day_in_cycle}}};
  return {.year = static_cast<int>(cycles * kYearsPerCycle) + static_cast<int>(date.year()),
          .month = static_cast<int>(static_cast<unsigned>(date.month())),
          .day = static_cast<int>(static_cast<unsigned>(date.day())),
          .hour = second_of_day / 3600,
          .minute = second_of_day / 60 % 60,
          .second = second_of_day % 60,
          .nanosecond = nanosecond,
          .seconds_east = offset.seconds_east,
          .zone = std::move(offset.abbreviation)};
}

}  // namespace

Zone Zone::Utc() { return Fixed("UTC", 0); }

Zone Zone::Fixed(std::string name, int seconds_east) {
  return Zone(std::move(name), seconds_east, /*local=*/false);
}

Zone Zone::Ruled(std::string name, Rule seconds_east_at) {
  return Zone(std::move(name), 0, /*local=*/false, seconds_east_at);
}

Zone Zone::Local() {
  Zone local("Local", 0, /*local=*/true);
  // The C library takes an unknown zone name for the abbreviation of a zone at offset 0. The real
  // zones at that offset are few.
  const auto [seconds_east, abbreviation] = local.OffsetAt(std::time(nullptr));
  const bool known =
      seconds_east != 0 || abbreviation == "GMT" || abbreviation == "WET" || abbreviation == "+00";
  return known ? local : Utc();
}

Zone::Offset Zone::OffsetAt(int64_t unix_seconds) const {
  if (rule_ != nullptr) return {rule_(unix_seconds), name_};
  if (!local_) return {seconds_east_, name_};
  const std::time_t instant = unix_seconds;
  std::tm fields{};
  if (localtime_r(&instant, &fields) == nullptr) return {0, "UTC"};
  return {static_cast<int>(fields.tm_gmtoff), fields.tm_zone != nullptr ? fields.tm_zone : ""};
}

int Civil::Weekday() const {
  constexpr int kThursday = 4;  // 1970-01-01.
  return FloorDivide(DaysSince1970(year, month, day) + kThursday, 7).remainder;
}

int Civil::YearDay() const {
  return static_cast<int>(DaysSince1970(year, month, day) - DaysSince1970(year, 1, 0));
}

int64_t Civil::Unix() const {
  return DaysSince1970(year, month, day) * kSecondsPerDay + int64_t{hour} * 3600 +
         int64_t{minute} * 60 + second - seconds_east;
}

Time Civil::ToTime() const { return FromUnix(Unix(), nanosecond); }

Civil ToCivil(Time t, const Zone& zone) {
  if (IsZero(t)) return {};
  if (t == kEndOfTime) {
    return {.year = 9999, .month = 12, .day = 31, .hour = 23, .minute = 59, .second = 59};
  }
  const int64_t nanos = ToUnixNano(t);
  return CivilAt(nanos / kNanosPerSecond, nanos % kNanosPerSecond, zone);
}

Civil CivilFromEpoch(double seconds, const Zone& zone) {
  if (std::isnan(seconds)) return {};
  double whole = 0;
  const double fraction = std::modf(std::clamp<double>(seconds, -kMaxSeconds, kMaxSeconds), &whole);
  return CivilAt(static_cast<int64_t>(whole), static_cast<int64_t>(fraction * 1e9), zone);
}

Civil InZone(const Civil& wall, const Zone& zone) {
  // The offset depends on the instant, which depends on the offset. A second look settles it,
  // except in the hour that daylight saving skips or repeats, where either side will do.
  const int64_t as_utc = wall.Unix() + wall.seconds_east;
  const int64_t guess = as_utc - zone.OffsetAt(as_utc).seconds_east;
  return CivilAt(as_utc - zone.OffsetAt(guess).seconds_east, wall.nanosecond, zone);
}

Time Date(int year, int month, int day, int hour, int minute, int second, const Zone& zone) {
  const Civil wall{
      .year = year, .month = month, .day = day, .hour = hour, .minute = minute, .second = second};
  return InZone(wall, zone).ToTime();
}

Time AddDate(Time t, int years, int months, int days, const Zone& zone) {
  Civil wall = ToCivil(t, zone);
  wall.year += years;
  wall.month += months;
  wall.day += days;
  return InZone(wall, zone).ToTime();
}

int DaysInMonth(int year, int month) {
  return static_cast<int>(DaysSince1970(year, int64_t{month} + 1, 1) -
                          DaysSince1970(year, month, 1));
}

}  // namespace ovra::oqtime
