// The identity of a running build: which app it is, whether it is a production build, and which
// environment of the timber-trade system it talks to. The configuration files that the build reads
// are named after it.
#pragma once

#include <string>
#include <string_view>

#include "org/configserver/release.h"

namespace ovra::rireroro {

// A plain value.
struct BuildRelease {
  std::string Flavour;  // "dev", or empty for a production build.
  std::string App;
  // The trade system's environment as its names use it: "utv.", "tst.", "stg.", or empty for
  // production.
  std::string SdEnv;

  // "App planner, flavour dev, sdEnv stg.".
  std::string String() const;

  // Production talks to the production sync server.
  bool UseProdSyncServer() const { return SdEnv.empty(); }

  // The same build as the configuration server names its files: the environment becomes "dev",
  // "tst" or "stg" (also for one that is not known), or stays empty.
  configserver::Release ConfigRelease() const;
};

// The release of `app` for a build that is a production build or not, talking to the trade
// system's environment `sd_env`.
BuildRelease BuildReleaseFor(bool prod, std::string_view sd_env, std::string_view app);

}  // namespace ovra::rireroro
