/*
 * Converts between instants and counts since 1970 by widening to 128 bits, doing the arithmetic
 * there and narrowing at the end. FromWideNanos narrows to an instant and Clamp to a span, so a
 * result out of range lands on an end of the range. On the way out, counts pass through
 * ToUnixNano, which undoes the nanosecond that FromWideNanos puts on 1970.
 */
#include "base/oqtime/time.h"

#include <algorithm>
#include <cmath>

namespace ovra::oqtime {
namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;

// Wide enough for any count of seconds in nanoseconds.
__extension__ using WideNanos = __int128;

Time FromWideNanos(WideNanos nanos) {
  if (nanos > Duration::max().count()) return kEndOfTime;
  if (nanos < Duration::min().count()) return kZeroTime;
  return nanos == 0 ? kUnixEpoch : Time{Duration{static_cast<int64_t>(nanos)}};
}

// `b` must be positive. Division alone cuts toward zero: -1500 / 1000 is -1 with remainder -500,
// so one more is taken off to give -2.
int64_t FloorDivide(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

Duration Clamp(WideNanos nanos) {
  return Duration{static_cast<int64_t>(
      std::clamp<WideNanos>(nanos, Duration::min().count(), Duration::max().count()))};
}

// `seconds` is not NaN. The fraction is scaled apart from the whole seconds to keep its precision.
WideNanos ToWideNanos(double seconds) {
  double whole = 0;
  const double fraction = std::modf(std::clamp(seconds, -1e18, 1e18), &whole);
  return WideNanos{static_cast<int64_t>(whole)} * kNanosPerSecond +
         static_cast<int64_t>(fraction * 1e9);
}

}  // namespace

Time FromUnix(int64_t seconds, int64_t nanoseconds) {
  return FromWideNanos(WideNanos{seconds} * kNanosPerSecond + nanoseconds);
}

Time FromUnixMilli(int64_t milliseconds) {
  return FromWideNanos(WideNanos{milliseconds} * 1'000'000);
}

Time TimeFromEpochD(double seconds) {
  if (seconds == 0 || std::isnan(seconds)) return kZeroTime;
  return FromWideNanos(ToWideNanos(seconds));
}

int64_t ToUnix(Time t) { return FloorDivide(ToUnixNano(t), kNanosPerSecond); }

int64_t ToUnixMilli(Time t) { return FloorDivide(ToUnixNano(t), 1'000'000); }

int64_t ToUnixNano(Time t) { return t == kUnixEpoch ? 0 : t.time_since_epoch().count(); }

double ToEpochD(Time t) {
  const int64_t nanos = ToUnixNano(t);
  return static_cast<double>(nanos / kNanosPerSecond) +
         static_cast<double>(nanos % kNanosPerSecond) / 1e9;
}

Time Add(Time t, Duration d) {
  // The zero time counts as 0 here, so adding nothing to it by way of FromWideNanos would turn it
  // into kUnixEpoch.
  return d == Duration::zero() ? t : FromWideNanos(WideNanos{ToUnixNano(t)} + d.count());
}

Duration Sub(Time a, Time b) { return Clamp(WideNanos{ToUnixNano(a)} - ToUnixNano(b)); }

Duration DurationFromSeconds(double seconds) {
  // Clamping lets NaN through, and casting NaN to an integer is undefined.
  if (std::isnan(seconds)) return Duration::zero();
  return Clamp(static_cast<WideNanos>(std::round(std::clamp(seconds, -1e18, 1e18) * 1e9)));
}

}  // namespace ovra::oqtime
