#include "services/fieldbox/file.h"

#include <algorithm>

namespace ovra::fieldbox {
namespace {

auto HasId(std::string_view id) {
  return [id](const pb::PBSetting& setting) { return setting.id() == id; };
}

}  // namespace

bool GetBool(const SettingsSlice& settings, std::string_view id) {
  const auto setting = std::ranges::find_if(settings, HasId(id));
  if (setting == settings.end()) return false;
  return (setting->has_value() ? setting->value() : setting->defaultvalue()).boolvalue();
}

void SetBool(SettingsSlice& settings, std::string_view id, bool value) {
  auto setting = std::ranges::find_if(settings, HasId(id));
  if (setting == settings.end()) {
    setting = settings.emplace(settings.end());
    setting->set_id(std::string(id));
  }
  setting->mutable_value()->set_boolvalue(value);
}

}  // namespace ovra::fieldbox
