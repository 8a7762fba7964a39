// Writing and reading dates by reference-date layouts, RFC 3339 among them.
//
// A layout is the instant Monday 2 January 2006, 15:04:05 at offset -07:00, written the way the
// text should look. Everything but these stands for itself:
//
//   year      2006 06                   hour      15 03 3, with PM pm
//   month     01 1 Jan January          minute    04 4
//   day       02 2 _2                   second    05 5
//   weekday   Mon Monday                fraction  .000 (so many digits) .999 (no trailing zeros)
//   zone      MST -0700 -07:00 -07, or with Z for the sign to write UTC as "Z": Z07:00

#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/oqtime/time.h"
#include "base/oqtime/zone.h"

namespace ovra::oqtime {

inline constexpr std::string_view kRfc3339 = "2006-01-02T15:04:05Z07:00";
inline constexpr std::string_view kRfc3339Nano = "2006-01-02T15:04:05.999999999Z07:00";
inline constexpr std::string_view kDateOnly = "2006-01-02";
inline constexpr std::string_view kDateTime = "2006-01-02 15:04:05";
inline constexpr std::string_view kDateTTime = "2006-01-02T15:04:05";
inline constexpr std::string_view kNorwegianDate = "02.01.2006";
inline constexpr std::string_view kHttpDate = "Mon, 02 Jan 2006 15:04:05 GMT";

std::string Format(Time t, std::string_view layout, const Zone& zone);
std::string Format(const Civil& civil, std::string_view layout);

// Reads all of `text`. A text without an offset is a reading of the clocks in `zone`. A fraction
// after the seconds is accepted even if the layout has none, so kRfc3339 reads every precision.
// The errors read like
//   parsing time "2024-05" as "2006-01-02": cannot parse "" as "-"
//   parsing time "2024-02-30": day out of range
Result<Time> Parse(std::string_view layout, std::string_view text, const Zone& zone = Zone::Utc());

// The same, but keeps the text's own offset and any year.
Result<Civil> ParseCivil(std::string_view layout, std::string_view text,
                         const Zone& zone = Zone::Utc());

// Reads the time stamps that outside services write: RFC 3339, or "2006-01-02T15:04:05" without an
// offset, which is UTC. A fraction after the seconds is kept in both.
Result<Time> ParseLenient(std::string_view text);

// Reads the first 19 characters as kDateTTime, in the offset that follows them (after any fraction)
// or else in UTC. The fraction, and any other text after them, is ignored.
Result<Time> TimeFromTFormattedString(std::string_view text);

// The form for log lines: "2024-05-17 14:00:00.5 +0200 CEST".
std::string ToString(Time t, const Zone& zone = Zone::Local());

}  // namespace ovra::oqtime
