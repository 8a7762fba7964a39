/*
 * Runs a table of field values through the overload that takes text, with a fixed time as `now`.
 */
#include "base/http/retry_after.h"

#include <utility>

#include "base/oqtime/fake_clock.h"
#include "testing/check/check.h"

namespace ovra::http {
namespace {

TEST(RetryAfter, SecondsOrADateAsTheTimeToWait) {
  // The dates imply a start of 12:00:00, so 12:10:00 is 10min ahead and 11:00:00 has gone by.
  // 9223372037 is one second past what Duration holds.
  const std::pair<std::string_view, Duration> kCases[] = {
      {"120", 120s},
      {"9223372036", 9223372036s},
      {"9223372037", 0s},
      {"0", 0s},
      {"-5", 0s},
      {"soon", 0s},
      {"", 0s},
      {"Fri, 17 May 2024 12:10:00 GMT", 10min},
      {"Friday, 17-May-24 12:10:00 GMT", 10min},
      {"Fri May 17 11:00:00 2024", 0s},
  };
  for (const auto& [value, wait] : kCases) {
    EXPECT_EQ(ParseRetryAfter(value, FakeClock::kDefaultStart), wait) << value;
  }
}

}  // namespace
}  // namespace ovra::http
