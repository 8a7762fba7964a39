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

// What the build knows of how it was made; each text is empty where the build does not say.
struct BuildTexts {
  std::string_view ToolPath;     // The compiler's path.
  std::string_view ToolHash;     // The compiler's own revision.
  std::string_view ToolVersion;  // The compiler's version.
  std::string_view BuildHash;    // The source revision.
};
BuildTexts versionBuildTexts();

}  // namespace ovra::version
