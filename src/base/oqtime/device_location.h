// The time zone in which users are shown dates, and the fixed forms that they are shown in.
// Any thread may call these.

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/oqtime/clock.h"
#include "base/oqtime/zone.h"

namespace ovra::oqtime {

// Keeps, for the whole process, the zone that the host reports.
void SetDeviceLocation(Zone zone);

// The zone that the host reported; else the local zone; else, if that is UTC, NorwayZone().
// `clock` only spaces out the line that says so.
Zone DeviceLocation(const Clock& clock = SystemClock());

// A zone named "Europe/Oslo" that shows each instant with the offset Norway has at that instant
// (norwayOffsetAt), so that a winter date keeps its winter offset in summer.
Zone NorwayZone();

// The zone of a host that tells no more than its offset from UTC. Norway's offset at `now` means
// NorwayZone(), which shows each time with the offset of its own date; another offset stays fixed,
// named by its whole hours, such as "UTC-3".
Zone ZoneFromHostOffset(int seconds_east, Time now);

// A zone named "Europe/Oslo", fixed at the offset that Norway has *now*: in summer it shows winter
// dates with the summer offset too.
Zone NorwayLocation(const Clock& clock = SystemClock());

// The same zone at the offset that Norway has at `t`, for showing `t` itself: a winter time with
// the winter offset whatever the date is today.
Zone NorwayLocationAt(Time t);

// The offset of the fallback zone of now: the same as `norwayOffsetAt`.
int norwayUTCOffset(Time t);

// Norway's offset at `t` by the zone's rules: 7200 from 01:00 UTC on the last Sunday of March until
// 01:00 UTC on the last Sunday of October, else 3600.
int norwayOffsetAt(Time t);

// 00:00 UTC on that day.
Time lastSundayOfMonth(int year, int month);

std::string DeviceLocationHHMM(Time t);        // "14:30"
std::string DeviceLocationDateString(Time t);  // "05.03.2024"
std::string DeviceLocationDateTime(Time t);    // "05. Mar 2024 - 14:30"

// From seconds since 1970, where 0 is 1970-01-01: "2024-03-05 14:30:09" and "2024-03-05".
std::string DeviceLocationSortableDateWithSecondsFromEpoch(double seconds);
std::string DeviceLocationSortableDateFromEpoch(double seconds);

// Reads `text` as a reading of the clocks in NorwayLocation().
Result<Time> ParseNorwegianTime(std::string_view layout, std::string_view text,
                                const Clock& clock = SystemClock());

// Reads `text` as a reading of Norway's clocks on the date that it names: a winter time with the
// winter offset whatever the date is today. The hour that autumn repeats is read in summer time.
Result<Time> ParseNorwegianTimeOfItsDate(std::string_view layout, std::string_view text);

// For tests: replaces the device zone (with none, if so given) while it lives.
class ScopedDeviceLocation {
 public:
  explicit ScopedDeviceLocation(std::optional<Zone> zone);
  ScopedDeviceLocation(const ScopedDeviceLocation&) = delete;
  ScopedDeviceLocation& operator=(const ScopedDeviceLocation&) = delete;
  ~ScopedDeviceLocation();

 private:
  std::optional<Zone> previous_;
};

}  // namespace ovra::oqtime
