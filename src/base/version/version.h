// The library's version, as servers, configuration overrides and support logs see it.
#pragma once

#include <string_view>

namespace ovra::version {

// The release, with the build number in parentheses.
inline constexpr std::string_view kVersionText = "2026.10.7 (26100107)";

// The build number of the version text.
int DevavuzBuild();

// What the library was built for: "linux" or "darwin", and "amd64" or "arm64"; else "unknown".
std::string_view OperatingSystem();
std::string_view Architecture();

}  // namespace ovra::version
