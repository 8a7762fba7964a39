#include "base/oqtime/device_location.h"

#include <mutex>
#include <utility>

#include "base/log/log.h"
#include "base/oqtime/layout.h"

namespace ovra::oqtime {
namespace {

class DeviceZone {
 public:
  static DeviceZone& Instance() {
    static auto* const instance = new DeviceZone;
    return *instance;
  }

  std::optional<Zone> Get() {
    std::lock_guard lock(mutex_);
    return zone_;
  }

  std::optional<Zone> Exchange(std::optional<Zone> zone) {
    std::lock_guard lock(mutex_);
    return std::exchange(zone_, std::move(zone));
  }

 private:
  std::mutex mutex_;
  std::optional<Zone> zone_;
};

}  // namespace

void SetDeviceLocation(Zone zone) {
  const std::string name = zone.name();
  DeviceZone::Instance().Exchange(std::move(zone));
  log::Infof("Device location sat to %v", name);
}

Zone DeviceLocation(const Clock& clock) {
  if (auto reported = DeviceZone::Instance().Get()) return *std::move(reported);
  if (Zone local = Zone::Local(); local.name() != "UTC") return local;

  Zone norway = NorwayLocation(clock);
  // Every date shown comes through here, so only about one call in a thousand says so.
  if (ToUnixNano(clock.Now()) % 1000 == 0) {
    log::Warnf("Falling back to hardcoded Europe/Oslo device location: %v", norway.name());
  }
  return norway;
}

Zone NorwayLocation(const Clock& clock) {
  return Zone::Fixed("Europe/Oslo", norwayUTCOffset(clock.Now()));
}

int norwayUTCOffset(Time t) {
  const int year = ToCivil(t, Zone::Utc()).year;
  const Time summer_start = Add(lastSundayOfMonth(year, 3), 2h);
  const Time summer_end = Add(lastSundayOfMonth(year, 10), 3h);
  return t > summer_start && t < summer_end ? 7200 : 3600;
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

ScopedDeviceLocation::ScopedDeviceLocation(std::optional<Zone> zone)
    : previous_(DeviceZone::Instance().Exchange(std::move(zone))) {}

ScopedDeviceLocation::~ScopedDeviceLocation() {
  DeviceZone::Instance().Exchange(std::move(previous_));
}

}  // namespace ovra::oqtime
