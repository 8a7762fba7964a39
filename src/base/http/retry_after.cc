/*
 * Tries the value as a number of seconds, then as an HTTP date; the overload for headers only
 * chooses the time that a date is measured from.
 */
#include "base/http/retry_after.h"

#include <algorithm>
#include <cstdint>

#include "base/http/message.h"
#include "base/text/parse.h"

namespace ovra::http {

Duration ParseRetryAfter(std::string_view value, Time now) {
  // One second more would overflow Duration in the conversion below.
  constexpr int64_t kMaxSeconds = Duration::max() / 1s;
  if (const Result<int64_t> seconds = text::ParseInt(value)) {
    return *seconds >= 1 && *seconds <= kMaxSeconds ? std::chrono::seconds(*seconds) : 0s;
  }
  const Result<Time> date = ParseHttpDate(value);
  // A date gone by gives a negative difference, which is raised to zero.
  return date ? std::max(oqtime::Sub(*date, now), Duration::zero()) : Duration::zero();
}

Duration ParseRetryAfter(const Headers& headers, Time now) {
  return ParseRetryAfter(headers.Get("Retry-After"),
                         ParseHttpDate(headers.Get("Date")).value_or(now));
}

}  // namespace ovra::http
