/*
 * Keeps the taken names in one locked map, where a failed insertion is the refusal.
 */
#include "sync/grabber/grabber.h"

#include <optional>
#include <utility>

#include "base/log/log.h"

namespace ovra::oqsync {

bool Grabber::Grab(std::string_view name, std::string_view reason) {
  // emplace keeps the entry that is there, so a refusal leaves the holder's reason as it was.
  const auto in_progress = reasons_.With([&](auto& reasons) -> std::optional<std::string> {
    const auto [entry, taken] = reasons.emplace(name, reason);
    if (taken) return std::nullopt;
    return entry->second;
  });
  if (in_progress) log::Errorf("Unable to grab '%v', triggered by (next line)...", name);
  if (!reason.empty()) log::Info(reason);
  if (in_progress) log::Infof("... this was already in progress: '%v'", *in_progress);
  return !in_progress;
}

void Grabber::UnGrab(std::string_view name) {
  const auto freed = reasons_.Lock()->extract(std::string(name));
  if (freed && !freed.mapped().empty()) log::Infof("Ungrabbing %v: %v", name, freed.mapped());
}

Grabber& ProcessGrabber() {
  // Never destroyed, so that late destructors can still free names.
  static auto& grabber = *new Grabber;
  return grabber;
}

void Grab::UnGrab() {
  // Only once: a second call could free a name that someone else has taken since.
  if (std::exchange(held_, false)) ProcessGrabber().UnGrab(name_);
}

}  // namespace ovra::oqsync
