#include "rireroro/release/release.h"

#include "auth/tradeendpoints/environment.h"
#include "base/format/format.h"

namespace ovra::rireroro {

std::string BuildRelease::String() const {
  return Sprintf("App %v, flavour %v, sdEnv %v", App, Flavour, SdEnv);
}

BuildRelease BuildReleaseFor(bool prod, std::string_view sd_env, std::string_view app) {
  BuildRelease release;
  release.Flavour = prod ? "" : "dev";
  release.App = std::string(app);
  release.SdEnv = tradeendpoints::SDEnvironment(sd_env).ToInternal();
  return release;
}

}  // namespace ovra::rireroro
