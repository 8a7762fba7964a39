// Time zones, and the calendar date and time of day that an instant has in one.

#pragma once

#include <cstdint>
#include <string>

#include "base/oqtime/time.h"

namespace ovra::oqtime {

// A fixed offset from UTC, the process's local zone with its daylight-saving rules, or a zone
// whose offset at each instant a rule of its own gives.
class Zone {
 public:
  static Zone Utc();
  static Zone Fixed(std::string name, int seconds_east);

  // `seconds_east_at` gives the offset at an instant in seconds since 1970; its abbreviation is
  // the name.
  using Rule = int (*)(int64_t unix_seconds);
  static Zone Ruled(std::string name, Rule seconds_east_at);

  // The zone that the operating system gives the process. It is named "UTC" when it is UTC or
  // unknown, and otherwise "Local".
  static Zone Local();

  const std::string& name() const { return name_; }

  struct Offset {
    int seconds_east = 0;
    std::string abbreviation;  // Such as "CEST". A fixed zone gives its name.
  };
  Offset OffsetAt(int64_t unix_seconds) const;

 private:
  Zone(std::string name, int seconds_east, bool local, Rule rule = nullptr)
      : name_(std::move(name)), seconds_east_(seconds_east), local_(local), rule_(rule) {}

  std::string name_;
  int seconds_east_;
  bool local_;
  Rule rule_;
};

// What a calendar and a clock on the wall show. Unlike a Time it can hold any year, and it
// remembers its offset. The default is the zero time.
struct Civil {
  int year = 1;
  int month = 1;  // 1 to 12.
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int nanosecond = 0;
  int seconds_east = 0;
  std::string zone = "UTC";  // The abbreviation; empty when only the offset is known.

  int Weekday() const;  // 0 is Sunday.
  int YearDay() const;  // 1 is the first of January.

  // The whole seconds since 1970, for any year.
  int64_t Unix() const;
  Time ToTime() const;

  bool operator==(const Civil&) const = default;
};

// The zero time and kEndOfTime read the same in every zone.
Civil ToCivil(Time t, const Zone& zone);

// The same for seconds since 1970 in any year. 0 is 1970-01-01, not the zero time.
Civil CivilFromEpoch(double seconds, const Zone& zone);

// `wall` as a reading of the clocks in `zone`, whose offset replaces its own. Fields out of range
// carry over: the 32nd of January is the first of February, and day 0 ends the month before.
Civil InZone(const Civil& wall, const Zone& zone);

// The instant at which the clocks in `zone` show this. Fields carry over as for InZone.
Time Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
          const Zone& zone = Zone::Utc());

// The same time of day in `zone`, so many calendar years, months and days later.
Time AddDate(Time t, int years, int months, int days, const Zone& zone);

int DaysInMonth(int year, int month);

}  // namespace ovra::oqtime
