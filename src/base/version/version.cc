/*
 * Takes the build number out of the version text while compiling, and reports the platform and the
 * build's own texts. The platform comes from the compiler's predefined macros, so it is that of
 * the target.
 */
#include "base/version/version.h"

#include "base/version/build_texts.h"

namespace ovra::version {
namespace {

// Zero unless the text ends in digits between parentheses.
consteval int BuildNumberOf(std::string_view version) {
  // In "2026.10.7 (26100107)" the parenthesis is at 10 of 20 characters, leaving 20 - 10 - 2 = 8
  // digits.
  const size_t open = version.find('(');
  if (open == std::string_view::npos || !version.ends_with(')')) return 0;
  int number = 0;
  for (char digit : version.substr(open + 1, version.size() - open - 2)) {
    if (digit < '0' || digit > '9') return 0;
    number = number * 10 + (digit - '0');
  }
  return number;
}

constexpr int kBuild = BuildNumberOf(kVersionText);
// Empty parentheses give zero as well, and so stop the build here.
static_assert(kBuild > 0, "the version text must end in its build number, in parentheses");

}  // namespace

int DevavuzBuild() { return kBuild; }

std::string_view OperatingSystem() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "darwin";
#else
  return "unknown";
#endif
}

std::string_view Architecture() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#else
  return "unknown";
#endif
}

BuildTexts versionBuildTexts() {
#if defined(__VERSION__)
  constexpr std::string_view kToolVersion = __VERSION__;
#else
  constexpr std::string_view kToolVersion;
#endif
  // ToolHash is not set and stays empty.
  return {.ToolPath = build::kToolPath,
          .ToolVersion = kToolVersion,
          .BuildHash = build::kSourceRevision};
}

}  // namespace ovra::version
