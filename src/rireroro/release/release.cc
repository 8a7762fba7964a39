/*
 * Makes a release from loose values, prints it as one line, and hands it to the configuration
 * server with the environment translated.
 */
#include "rireroro/release/release.h"

#include "auth/tradeendpoints/environment.h"
#include "base/format/format.h"

namespace ovra::rireroro {

std::string BuildRelease::String() const {
  return Sprintf("App %v, flavour %v, sdEnv %v", App, Flavour, SdEnv);
}

configserver::Release BuildRelease::ConfigRelease() const {
  return {
      .Flavour = Flavour, .App = App, .SdEnv = tradeendpoints::SDEnvironment(SdEnv).ToInternal()};
}

BuildRelease BuildReleaseFor(bool prod, std::string_view sd_env, std::string_view app) {
  // Only the flavour is derived: false gives "dev". The environment is copied as given, dot
  // included.
  return {.Flavour = prod ? "" : "dev", .App = std::string(app), .SdEnv = std::string(sd_env)};
}

}  // namespace ovra::rireroro
