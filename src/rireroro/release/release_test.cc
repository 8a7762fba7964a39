/*
 * Runs a table of builds through BuildReleaseFor() and checks both the release and the
 * configuration release made from it, then its printed form.
 */
#include "rireroro/release/release.h"

#include <gtest/gtest.h>

namespace ovra::rireroro {
namespace {

TEST(BuildRelease, KeepsTheTradeEnvironmentAndNamesTheConfigurationEnvironment) {
  // Flavour and environment vary independently: a non-production build with an empty environment
  // still uses the production sync server, while a production build with "other." does not.
  const struct {
    bool prod;
    std::string_view sd_env, flavour, config_environment;
    bool prod_sync;
  } cases[] = {{true, "", "", "", true},
               {false, "", "dev", "", true},
               {false, "stg.", "dev", "stg", false},
               {false, "tst.", "dev", "tst", false},
               {false, "utv.", "dev", "dev", false},
               {true, "other.", "", "stg", false}};
  for (const auto& c : cases) {
    const BuildRelease release = BuildReleaseFor(c.prod, c.sd_env, "planner");
    EXPECT_EQ(release.Flavour, c.flavour) << c.sd_env;
    EXPECT_EQ(release.SdEnv, c.sd_env);
    EXPECT_EQ(release.App, "planner");
    EXPECT_EQ(release.UseProdSyncServer(), c.prod_sync) << c.sd_env;

    const configserver::Release config = release.ConfigRelease();
    // The release keeps "utv." while the configuration gets "dev"; the unknown "other." becomes
    // "stg".
    EXPECT_EQ(config.SdEnv, c.config_environment) << c.sd_env;
    EXPECT_EQ(config.Flavour, c.flavour);
    EXPECT_EQ(config.App, "planner");
  }
  EXPECT_EQ(BuildReleaseFor(false, "stg.", "planner").String(),
            "App planner, flavour dev, sdEnv stg.");
}

}  // namespace
}  // namespace ovra::rireroro
