// The library's version, as servers, configuration overrides and support logs see it.
#pragma once

#include <string_view>

namespace ovra::version {

// The release, with the build number in parentheses.
inline constexpr std::string_view kVersionText = "2026.10.7 (26100107)";

// The build number of the version text.
int DevavuzBuild();

}  // namespace ovra::version
