/*
 * Checks the conversions at the ends of their range, calendar arithmetic across clock changes,
 * Norway's offsets, and the choice of the device's zone. Two pieces of state outlive a statement
 * here: the process's TZ, which a test that reads the local zone sets first, and the device
 * location, which the tests hold through a ScopedDeviceLocation. Most expected instants are built
 * with Date in UTC, so that they don't lean on the zone under test.
 */
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/oqtime/device_location.h"
#include "base/oqtime/fake_clock.h"
#include "base/oqtime/layout.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::oqtime {
namespace {

void SetProcessZone(const char* name) {
  // The C library keeps the zone it last read, and localtime_r need not look at TZ again, so tzset
  // has to follow the change.
  setenv("TZ", name, 1);
  tzset();
}

std::string Utc(Time t) { return Format(t, kRfc3339Nano, Zone::Utc()); }

TEST(Epoch, ConvertsAnyNumberSafely) {
  // A floating-point 0 means "no instant", while the integer 0 on the next line means 1970.
  EXPECT_EQ(Utc(TimeFromEpochD(0)), "0001-01-01T00:00:00Z");
  EXPECT_EQ(Utc(FromUnix(0)), "1970-01-01T00:00:00Z");
  EXPECT_EQ(Utc(TimeFromEpochD(1.5)), "1970-01-01T00:00:01.5Z");
  EXPECT_EQ(Utc(TimeFromEpochD(-1.5)), "1969-12-31T23:59:58.5Z");
  // Rounded down, not toward zero: the instant lies half a second after -2.
  EXPECT_EQ(ToUnix(TimeFromEpochD(-1.5)), -2);
  EXPECT_EQ(ToEpochD(FromUnixMilli(1'700'000'000'250)), 1'700'000'000.25);
  EXPECT_EQ(ToEpochD(kUnixEpoch), 0);
  // 1,999.9 milliseconds are cut to 1999, not rounded to 2000.
  EXPECT_EQ(EpochMs(FakeClock(Time(1'999'900us))), 1999);

  EXPECT_EQ(TimeFromEpochD(std::numeric_limits<double>::infinity()), kEndOfTime);
  EXPECT_EQ(TimeFromEpochD(std::numeric_limits<double>::quiet_NaN()), kZeroTime);
  EXPECT_EQ(FromUnixMilli(std::numeric_limits<int64_t>::min()), kZeroTime);
  // Two limits in a row: the seconds stop at Duration::max(), and adding that to 2024 passes the
  // last instant.
  EXPECT_EQ(Add(Date(2024, 1, 1), DurationFromSeconds(1e300)), kEndOfTime);
  EXPECT_EQ(Sub(kEndOfTime, Date(1900, 1, 1)), Duration::max());
}

TEST(Zone, CalendarArithmeticFollowsDaylightSaving) {
  SetProcessZone("Europe/Oslo");
  const Zone local = Zone::Local();
  const Time saturday = Date(2024, 3, 30, 12, 0, 0, local);
  EXPECT_EQ(Utc(saturday), "2024-03-30T11:00:00Z");
  // Noon to noon is only 23 hours here, 11:00 UTC to 10:00 UTC. Adding 24 hours instead of a
  // calendar day would show 13:00.
  EXPECT_EQ(ToString(AddDate(saturday, 0, 0, 1, local)), "2024-03-31 12:00:00 +0200 CEST");
  // Needs InZone's second look. Taken as UTC, 01:30 is already past the change, so the first
  // offset is +2 and the guess is 23:30 UTC the day before. The offset there is +1, which gives
  // 00:30 UTC.
  EXPECT_EQ(Utc(Date(2024, 3, 31, 1, 30, 0, local)), "2024-03-31T00:30:00Z");
  // 2025 has no 29 February, so the day carries over into March.
  EXPECT_EQ(AddDate(Date(2024, 2, 29), 1, 0, 0, Zone::Utc()), Date(2025, 3, 1));
  // Month 0 is December 2023 and month -1 is November; day 0 then steps back to the last day of
  // October.
  EXPECT_EQ(Date(2024, -1, 0), Date(2023, 10, 31));
  // 31 + 29 + 30, in a leap year.
  EXPECT_EQ(ToCivil(saturday, local).YearDay(), 90);
}

TEST(Norway, SummerTimeLiesStrictlyBetweenTwoSundays) {
  // Here the last Sunday is also the last day of the month; in the next case it comes two days
  // before the end.
  EXPECT_EQ(lastSundayOfMonth(2024, 3), Date(2024, 3, 31));
  EXPECT_EQ(lastSundayOfMonth(2023, 10), Date(2023, 10, 29));
  // Norway's clocks change at 01:00 UTC, both ways.
  EXPECT_EQ(norwayUTCOffset(Date(2024, 3, 31, 0, 59, 59)), 3600);
  EXPECT_EQ(norwayUTCOffset(Date(2024, 3, 31, 1)), 7200);
  EXPECT_EQ(norwayUTCOffset(Date(2024, 10, 27, 0, 59, 59)), 7200);
  EXPECT_EQ(norwayUTCOffset(Date(2024, 10, 27, 1)), 3600);

  const FakeClock summer(Date(2024, 7, 1));
  // The clock's offset is used, not the reading's: in July it is +2, so a January noon becomes
  // 10:00 UTC. ParseNorwegianTimeOfItsDate below gives 11:00 for the same text.
  EXPECT_EQ(ParseNorwegianTime(kDateTime, "2024-01-01 12:00:00", summer).value(),
            Date(2024, 1, 1, 10));
  // Read in the hour after the clocks changed, with the offset they changed to.
  const FakeClock spring(Date(2024, 3, 31, 1, 30)), autumn(Date(2024, 10, 27, 1, 30));
  EXPECT_EQ(ParseNorwegianTime(kDateTime, "2024-03-31 03:30:00", spring).value(),
            Date(2024, 3, 31, 1, 30));
  EXPECT_EQ(ParseNorwegianTime(kDateTime, "2024-10-27 02:30:00", autumn).value(),
            Date(2024, 10, 27, 1, 30));

  // On its own date's offset, whatever today's is; the hour that autumn repeats in summer time.
  const struct {
    std::string_view reading;
    Time instant;
  } readings[] = {{"2024-01-01 12:00:00", Date(2024, 1, 1, 11)},
                  {"2024-07-01 12:00:00", Date(2024, 7, 1, 10)},
                  {"2024-03-31 01:59:59", Date(2024, 3, 31, 0, 59, 59)},
                  {"2024-03-31 03:00:00", Date(2024, 3, 31, 1)},
                  {"2024-03-31 03:30:00", Date(2024, 3, 31, 1, 30)},
                  {"2024-10-27 02:30:00", Date(2024, 10, 27, 0, 30)},
                  {"2024-10-27 03:00:00", Date(2024, 10, 27, 2)},
                  {"2024-10-27 03:30:00", Date(2024, 10, 27, 2, 30)}};
  for (const auto& [reading, instant] : readings) {
    EXPECT_EQ(ParseNorwegianTimeOfItsDate(kDateTime, reading).value(), instant) << reading;
  }
  EXPECT_FALSE(ParseNorwegianTimeOfItsDate(kDateTime, "yesterday"));
}

TEST(Norway, ATimeOnItsOwnDateChangesOffsetWhenNorwaysClocksDo) {
  const struct {
    Time instant;
    std::string_view shown;
  } times[] = {{Date(2024, 3, 31, 0, 59, 59), "2024-03-31 01:59:59"},
               {Date(2024, 3, 31, 1), "2024-03-31 03:00:00"},
               {Date(2024, 3, 31, 1, 30), "2024-03-31 03:30:00"},
               {Date(2024, 10, 27, 0, 59, 59), "2024-10-27 02:59:59"},
               {Date(2024, 10, 27, 1), "2024-10-27 02:00:00"},
               {Date(2024, 10, 27, 2, 30), "2024-10-27 03:30:00"}};
  // The reverse of the readings above. In October one second takes the clock from 02:59:59 back to
  // 02:00:00, so both passes through that hour must come out right.
  for (const auto& [instant, shown] : times) {
    EXPECT_EQ(Format(instant, kDateTime, NorwayLocationAt(instant)), shown) << shown;
  }
}

TEST(DeviceLocation, IsTheHostsZoneElseTheLocalOneElseNorways) {
  // Starts with no host zone, so that the fallbacks are reached; the host's zone is set last
  // because it would override them.
  const ScopedDeviceLocation unset(std::nullopt);
  const fixture::LogCapture log;
  const Time noon = Date(2024, 1, 1, 12);

  SetProcessZone("UTC");
  // Each time with Norway's offset on its own date, whatever the date is today.
  const FakeClock summer(Date(2024, 7, 1));
  // The log below expects a single warning from all the fallbacks in this test. `summer` stands on
  // a whole second, while this clock and the later `noon + 1ns` are a nanosecond off.
  const FakeClock winter(Date(2024, 12, 1) + 1ns);  // Off the sampled line.
  EXPECT_EQ(Format(noon, "15:04", DeviceLocation(summer)), "13:00");
  EXPECT_EQ(Format(Date(2024, 7, 1, 12), "15:04", DeviceLocation(winter)), "14:00");
  // 22:30 UTC is 00:30 in Norway's summer time, so the date moves on too. With December's offset
  // it would still be 30 June.
  EXPECT_EQ(Format(Date(2024, 6, 30, 22, 30), kNorwegianDate, DeviceLocation(winter)),
            "01.07.2024");
  EXPECT_EQ(Format(Date(2024, 3, 31, 1, 30), kDateTime, DeviceLocation(winter)),
            "2024-03-31 03:30:00");
  EXPECT_EQ(DeviceLocation(winter).name(), "Europe/Oslo");
  // Zone::Local turns a name the C library doesn't know into UTC, so this must end in the same
  // fallback as UTC itself.
  SetProcessZone("No/Such_Zone");
  EXPECT_EQ(Format(noon, "15:04", DeviceLocation(FakeClock(noon + 1ns))), "13:00");
  // Also at offset 0 in January, but its abbreviation is GMT, so it counts as a real local zone
  // and Norway's is not used.
  SetProcessZone("Europe/London");
  EXPECT_EQ(DeviceLocationHHMM(noon), "12:00");
  // The offset is an hour and a half, unlike the name, which shows that the time follows the
  // offset and the log line the name.
  SetDeviceLocation(Zone::Fixed("UTC-1", -5400));
  EXPECT_EQ(DeviceLocationDateTime(noon), "01. Jan 2024 - 10:30");

  EXPECT_THAT(log.Lines(),
              ::testing::ElementsAre(
                  "WARN Falling back to hardcoded Europe/Oslo device location: Europe/Oslo",
                  "INFO Device location sat to UTC-1"));
}

// Norway's offset of the moment is Norway's zone, which shows a time on its own date's offset;
// any other offset is fixed.
TEST(DeviceLocation, AHostsOffsetIsNorwaysZoneWhenItIsNorwaysOffsetNow) {
  const Time summer = Date(2023, 7, 1), winter = Date(2023, 12, 1);
  // Lies in winter time, so the two kinds of zone differ: +2 reported in July is Norway's zone and
  // shows 23:13:20, while +2 reported in December is fixed and shows 00:13:20 the next day.
  const Time november_evening = Date(2023, 11, 14, 22, 13, 20);
  const struct {
    int seconds_east;
    Time now;
    std::string_view name, shown;
  } hosts[] = {{7200, summer, "Europe/Oslo", "2023-11-14 23:13:20"},
               {3600, winter, "Europe/Oslo", "2023-11-14 23:13:20"},
               {7200, winter, "UTC+2", "2023-11-15 00:13:20"},
               {3600, summer, "UTC+1", "2023-11-14 23:13:20"},
               {-10800, summer, "UTC-3", "2023-11-14 19:13:20"}};
  for (const auto& [seconds_east, now, name, shown] : hosts) {
    const Zone zone = ZoneFromHostOffset(seconds_east, now);
    EXPECT_EQ(zone.name(), name) << seconds_east;
    EXPECT_EQ(Format(november_evening, kDateTime, zone), shown) << seconds_east;
  }
  // A fixed +1 would show 13:00; Norway's zone moves to +2 for July.
  EXPECT_EQ(Format(Date(2023, 7, 1, 12), "15:04", ZoneFromHostOffset(3600, winter)), "14:00");
}

TEST(DeviceLocation, AZoneSetWhileOthersReadIsSeenWhole) {
  // Names too long to sit inside the string, so that a zone read half-replaced shows.
  const std::string east = "Reported by the host, two hours east";
  const std::string west = "Reported by the host, five hours west";
  const auto reading = [](const Zone& zone) {
    return std::pair(zone.name(), zone.OffsetAt(0).seconds_east);
  };
  const ScopedDeviceLocation start(Zone::Fixed(east, 7200));
  const fixture::LogCapture log;

  std::atomic<bool> setting = true;
  std::atomic<int> seen_west = 0;
  std::atomic<int> torn = 0;
  // Declared after the atomics, so that the threads are joined before what they use is destroyed.
  std::vector<std::jthread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (setting.load()) {
        const auto [name, offset] = reading(DeviceLocation());
        if (name == west && offset == -18000) {
          ++seen_west;
        } else if (name != east || offset != 7200) {
          ++torn;
        }
      }
    });
  }
  // Goes on past 500 rounds until a reader has seen the western zone, so the test can't pass
  // without the reads and writes having overlapped.
  for (int i = 0; i < 500 || seen_west.load() == 0; ++i) {
    SetDeviceLocation(i % 2 == 0 ? Zone::Fixed(west, -18000) : Zone::Fixed(east, 7200));
  }
  // Must come before clear(), which joins the threads: they loop until this is false. After the
  // join `torn` can't change any more.
  setting = false;
  readers.clear();
  EXPECT_EQ(torn.load(), 0);

  SetDeviceLocation(Zone::Fixed(west, -18000));
  EXPECT_EQ(reading(DeviceLocation()), std::pair(west, -18000));
}

TEST(DeviceLocation, ShowsStoredSecondsOfAnySize) {
  const ScopedDeviceLocation zone(Zone::Fixed("UTC+1", 3600));
  // The fraction is cut, not rounded up to 11.
  EXPECT_EQ(DeviceLocationSortableDateWithSecondsFromEpoch(10.7), "1970-01-01 01:00:10");
  EXPECT_EQ(DeviceLocationSortableDateFromEpoch(0), "1970-01-01");
  EXPECT_EQ(DeviceLocationSortableDateFromEpoch(1.7e12),
            "55840-11-08");  // Milliseconds by mistake.
  // Far before the year 0, so the year is negative and its sign comes first.
  EXPECT_THAT(DeviceLocationSortableDateFromEpoch(-1e300), ::testing::StartsWith("-"));
  EXPECT_EQ(DeviceLocationDateString(kZeroTime), "01.01.0001");
}

}  // namespace
}  // namespace ovra::oqtime
