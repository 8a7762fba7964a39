// What names a running build, and so decides which configuration files it reads.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::configserver {

inline constexpr char kAppPlanner[] = "planner";
inline constexpr char kAppVozuvarora[] = "vozuvarora";
inline constexpr char kAppOvralogg[] = "ovralogg-rireroro";

struct Release {
  std::string Flavour;  // Enters no file name.
  std::string App;
  std::string SdEnv;  // "dev", "tst", "stg", or empty for production.
};

// What the environment adds to a file name: nothing, "-dev" or "-beta".
Result<std::string> EnvironmentSuffix(std::string_view environment);

}  // namespace ovra::configserver
