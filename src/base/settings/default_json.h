// The text of settings/default.json, which the build compiles in. Private to this module.
#pragma once

#include <string_view>

namespace ovra::settings {

std::string_view DefaultJson();

}  // namespace ovra::settings
