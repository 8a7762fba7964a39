#include "base/oqtime/device_location.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "base/format/format.h"
#include "base/log/log.h"
#include "base/oqtime/layout.h"

namespace ovra::oqtime {
namespace {

// The zone that the host reported, read for every date shown, by many threads at once. A reader
// takes no lock and writes nothing shared while the zone stays: each thread keeps its own reference
// to the zone it last read, and looks again only when the count of replacements has moved.
class DeviceZone {
 public:
  static DeviceZone& Instance() {
    static auto* const instance = new DeviceZone;  // Never destroyed: threads may read at exit.
    return *instance;
  }

  const Zone* Get() {
    thread_local Seen seen;
    if (const uint64_t now = replaced_.load(std::memory_order_acquire); now != seen.replaced) {
      std::lock_guard lock(mutex_);
      seen = {.replaced = replaced_.load(std::memory_order_relaxed), .zone = zone_};
    }
    return seen.zone.get();
  }

  std::optional<Zone> Exchange(std::optional<Zone> zone) {
    auto next = zone ? std::make_shared<const Zone>(*std::move(zone)) : nullptr;
    std::lock_guard lock(mutex_);
    std::optional<Zone> previous;
    if (zone_) previous = *zone_;
    zone_ = std::move(next);
    replaced_.fetch_add(1, std::memory_order_release);
    return previous;
  }

 private:
  struct Seen {
    uint64_t replaced = 0;
    std::shared_ptr<const Zone> zone;
  };

  std::mutex mutex_;
  std::shared_ptr<const Zone> zone_;  // Never changed in place: replaced whole.
  std::atomic<uint64_t> replaced_ = 0;
};

}  // namespace

void SetDeviceLocation(Zone zone) {
  const std::string name = zone.name();
  DeviceZone::Instance().Exchange(std::move(zone));
  log::Infof("Device location sat to %v", name);
}

Zone DeviceLocation(const Clock& clock) {
  if (const Zone* reported = DeviceZone::Instance().Get()) return *reported;
  if (Zone local = Zone::Local(); local.name() != "UTC") return local;

  Zone norway = NorwayZone();
  // Every date shown comes through here, so only about one call in a thousand says so.
  if (ToUnixNano(clock.Now()) % 1000 == 0) {
    log::Warnf("Falling back to hardcoded Europe/Oslo device location: %v", norway.name());
  }
  return norway;
}

Zone NorwayZone() {
  return Zone::Ruled("Europe/Oslo",
                     [](int64_t unix_seconds) { return norwayOffsetAt(FromUnix(unix_seconds)); });
}

Zone ZoneFromHostOffset(int seconds_east, Time now) {
  if (seconds_east == norwayOffsetAt(now)) return NorwayZone();
  return Zone::Fixed(Sprintf("UTC%+d", seconds_east / 3600), seconds_east);
}

Zone NorwayLocation(const Clock& clock) {
  return Zone::Fixed("Europe/Oslo", norwayUTCOffset(clock.Now()));
}

Zone NorwayLocationAt(Time t) { return Zone::Fixed("Europe/Oslo", norwayOffsetAt(t)); }

int norwayUTCOffset(Time t) { return norwayOffsetAt(t); }

int norwayOffsetAt(Time t) {
  // The clocks change at 01:00 UTC in both directions: 02:00 winter time in spring, 03:00 summer
  // time in autumn.
  const int year = ToCivil(t, Zone::Utc()).year;
  const Time summer_start = Add(lastSundayOfMonth(year, 3), 1h);
  const Time summer_end = Add(lastSundayOfMonth(year, 10), 1h);
  return t >= summer_start && t < summer_end ? 7200 : 3600;
}

Time lastSundayOfMonth(int year, int month) {
  const Civil last{.year = year, .month = month, .day = DaysInMonth(year, month)};
  return Date(year, month, last.day - last.Weekday());
}

std::string DeviceLocationHHMM(Time t) { return Format(t, "15:04", DeviceLocation()); }

std::string DeviceLocationDateString(Time t) { return Format(t, kNorwegianDate, DeviceLocation()); }

std::string DeviceLocationDateTime(Time t) {
  return Format(t, "02. Jan 2006 - 15:04", DeviceLocation());
}

std::string DeviceLocationSortableDateWithSecondsFromEpoch(double seconds) {
  return Format(CivilFromEpoch(seconds, DeviceLocation()), kDateTime);
}

std::string DeviceLocationSortableDateFromEpoch(double seconds) {
  return Format(CivilFromEpoch(seconds, DeviceLocation()), kDateOnly);
}

Result<Time> ParseNorwegianTime(std::string_view layout, std::string_view text,
                                const Clock& clock) {
  return Parse(layout, text, NorwayLocation(clock));
}

Result<Time> ParseNorwegianTimeOfItsDate(std::string_view layout, std::string_view text) {
  ASSIGN_OR_RETURN(const Time reading, Parse(layout, text, Zone::Utc()));
  // The reading less two hours is its instant exactly when that instant lies in summer time.
  if (const Time summer = Add(reading, -2h); norwayOffsetAt(summer) == 7200) return summer;
  return Add(reading, -1h);
}

ScopedDeviceLocation::ScopedDeviceLocation(std::optional<Zone> zone)
    : previous_(DeviceZone::Instance().Exchange(std::move(zone))) {}

ScopedDeviceLocation::~ScopedDeviceLocation() {
  DeviceZone::Instance().Exchange(std::move(previous_));
}

}  // namespace ovra::oqtime
