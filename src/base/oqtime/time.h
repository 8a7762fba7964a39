// Instants and spans of time, and their conversion to and from counts since 1970.

#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/format/format.h"

namespace ovra {

using Duration = std::chrono::nanoseconds;

// An instant between the years 1678 and 2262. It has no zone: the zone is given when it is shown.
//
// A default-constructed Time is the *zero time*, which means "no instant". It is shown as
// 0001-01-01 00:00:00, counts as 0 seconds since 1970, and is earlier than every instant since.
using Time = std::chrono::time_point<std::chrono::system_clock, Duration>;

using namespace std::chrono_literals;

// %v prints a Time in the local zone, as "2024-05-17 14:00:00.5 +0200 CEST".
template <>
struct DefaultForm<Time> {
  static std::string Of(Time t);
};

namespace oqtime {

inline constexpr Time kZeroTime{};

// 1970-01-01 00:00:00 UTC as a real instant. It is held one nanosecond late, to tell it from the
// zero time; the functions of this module hide that nanosecond.
inline constexpr Time kUnixEpoch{Duration{1}};

// What every instant too late for a Time becomes. It is shown as the last moment of the year 9999.
// (Every instant too early becomes the zero time.)
inline constexpr Time kEndOfTime = Time::max();

constexpr bool IsZero(Time t) { return t == kZeroTime; }

// Counts since 1970 to instants. Any argument is safe, and 0 gives kUnixEpoch.
Time FromUnix(int64_t seconds, int64_t nanoseconds = 0);
Time FromUnixMilli(int64_t milliseconds);

// Seconds since 1970, with the fraction cut to nanoseconds. 0 and NaN give the zero time.
Time TimeFromEpochD(double seconds);

// Instants to counts since 1970, rounded down. The zero time gives 0.
int64_t ToUnix(Time t);
int64_t ToUnixMilli(Time t);
int64_t ToUnixNano(Time t);
double ToEpochD(Time t);

// Arithmetic that stops at the ends of the range instead of overflowing. Use these where an
// operand comes from outside.
Time Add(Time t, Duration d);
Duration Sub(Time a, Time b);
Duration DurationFromSeconds(double seconds);

constexpr double ToSeconds(Duration d) { return std::chrono::duration<double>(d).count(); }
constexpr int64_t ToMilliseconds(Duration d) { return d / std::chrono::milliseconds(1); }

}  // namespace oqtime
}  // namespace ovra
