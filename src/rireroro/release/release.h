// The identity of a running build: which app it is, whether it is a production build, and which
// environment of the timber-trade system it talks to. The configuration files that the build reads
// are named after it.
#pragma once

#include <string>
#include <string_view>

#include "org/configserver/release.h"

namespace ovra::rireroro {

// A plain value. `SdEnv` is in the form that configuration file names use: "dev", "tst", "stg", or
// empty for production.
struct BuildRelease : configserver::Release {
  // "App planner, flavour dev, sdEnv stg".
  std::string String() const;

  // Production talks to the production sync server.
  bool UseProdSyncServer() const { return SdEnv.empty(); }
};

// The release of `app` for a build that is a production build or not, talking to the trade
// system's environment `sd_env` ("", "utv.", "tst." or "stg."; anything else counts as staging).
BuildRelease BuildReleaseFor(bool prod, std::string_view sd_env, std::string_view app);

}  // namespace ovra::rireroro
