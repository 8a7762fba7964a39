/*
 * Turns a short environment name into a file-name suffix; an unknown name, even "production",
 * fails instead of passing for the empty one.
 */
#include "org/configserver/release.h"

namespace ovra::configserver {

Result<std::string> EnvironmentSuffix(std::string_view environment) {
  if (environment.empty()) return "";
  if (environment == "dev" || environment == "tst") return "-dev";
  if (environment == "stg") return "-beta";
  return Errorf("unable to determine suffix for env: '%s", environment);
}

}  // namespace ovra::configserver
