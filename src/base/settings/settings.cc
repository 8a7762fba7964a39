/*
 * Builds the default settings from the compiled-in JSON and lays a deployment's file over a copy
 * of them. Each finished record is published by swapping one atomic pointer, so readers take no
 * lock and never see a half-read file. Published records are kept, which lets a scoped change be
 * undone by pointing back at the earlier one.
 */
#include "base/settings/settings.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "base/file/environment.h"
#include "base/file/file.h"
#include "base/log/log.h"
#include "base/settings/default_json.h"
#include "base/text/unicode.h"
#include "base/value/json.h"

namespace ovra {
namespace {

// `prefix` is the record's path with its closing dot.
void NameSettings(Ref record, const std::string& prefix) {
  // The path grows with each nested record: "servers." and the key "config" give "servers.config".
  for (const auto& [field, member] : record.Members()) {
    if (Setting* setting = member.If<Setting>()) setting->set_name(prefix + field->key);
    if (member.kind() == TypeKind::kRecord) NameSettings(member, prefix + field->key + ".");
  }
}

// A misspelt key would otherwise leave the default in force without a word.
void WarnOfUnknownKeys(const JsonNode& node, ConstRef record, const std::string& prefix) {
  const auto members = record.Members();
  for (const JsonMember& given : node.Members()) {
    const std::string path = prefix + std::string(given.key);
    // Ignores case, so a key that differs only in that is not reported.
    const auto known = std::ranges::find_if(
        members, [&](const auto& member) { return text::EqualFold(member.field->key, given.key); });
    if (known == members.end()) {
      log::Warnf("Ignoring unknown setting %s", path);
    } else if (known->value.kind() == TypeKind::kRecord) {
      WarnOfUnknownKeys(given.value, known->value, path + ".");
    }
  }
}

Settings Defaults() {
  auto defaults = ParseJson<Settings>(settings::DefaultJson());
  if (!defaults) throw std::logic_error("settings/default.json: " + defaults.error().text());
  return *std::move(defaults);
}

// A failure may leave `settings` partly overwritten, so the caller passes a copy.
Status Overlay(const std::string& path, Settings& settings) {
  ASSIGN_OR_RETURN(const std::string json, file::ReadFile(path));
  ASSIGN_OR_RETURN(const JsonDocument document, JsonDocument::Parse(json));
  WarnOfUnknownKeys(document.root(), settings, "");
  return ReadJson(document.root(), settings);
}

// Keeps every version there has been, which is what lets GetSettings() answer a plain reference.
// Outside tests there are two.
class Versions {
 public:
  Versions() { Publish(Defaults()); }

  const Settings& current() const { return *current_.load(); }
  // Stores the address without copying, so `earlier` must be a version held in `all_`.
  void Restore(const Settings& earlier) { current_ = &earlier; }

  void Publish(Settings settings) {
    // Names are set before the record becomes visible, as readers may use it from then on without
    // a lock.
    NameSettings(settings, "");
    const std::lock_guard lock(mutex_);
    // A deque does not move its elements when it grows at the end, so references handed out
    // earlier stay valid.
    current_ = &all_.emplace_back(std::move(settings));
  }

 private:
  std::mutex mutex_;
  std::deque<Settings> all_;
  std::atomic<const Settings*> current_;
};

Versions& TheVersions() {
  // Never deleted, so settings can still be read while other statics are destroyed at exit.
  static Versions* const versions = new Versions;
  return *versions;
}

}  // namespace

const Settings& GetSettings() { return TheVersions().current(); }

Status LoadSettings() {
  const std::string path = file::GetEnv(kSettingsFileVariable);
  if (path.empty()) return {};
  Settings settings = GetSettings();
  RETURN_IF_ERROR(Overlay(path, settings), "failed to read the settings file %s", path);
  TheVersions().Publish(std::move(settings));
  return {};
}

ScopedSettings::ScopedSettings(const std::function<void(Settings&)>& change)
    : previous_(&GetSettings()) {
  Settings settings = *previous_;
  change(settings);
  TheVersions().Publish(std::move(settings));
}

// Only the pointer goes back, so nested scopes must end in reverse order.
ScopedSettings::~ScopedSettings() { TheVersions().Restore(*previous_); }

}  // namespace ovra
