#include "org/appconfig/client.h"

#include "base/version/version.h"
#include "testing/check/check.h"
#include "testing/config_server/config_server.h"
#include "testing/proxy/proxy.h"

namespace ovra::appconfig {
namespace {

TEST(AppConfigClient, FileNames) {
  const auto name = [](const char* app, const char* env) {
    return GetAppConfigFilename({.App = app, .SdEnv = env});
  };
  EXPECT_EQ(name("planner", ""), "planner.json");
  EXPECT_EQ(name("planner", "tst"), "planner-dev.json");
  EXPECT_EQ(name("ovralogg-rireroro", ""), "ovralogg-3427.json");
  EXPECT_EQ(name("ovralogg-rireroro", "stg"), "ovralogg-beta.json");
  EXPECT_THAT(
      name("planner", "prod"),
      FailsWith("unable to create app config filename: unable to determine suffix for env: 'prod"));
  EXPECT_THAT(name("vozuvarora", ""), FailsWith("vozuvarora app config is hardcoded"));
  EXPECT_THAT(name("x", "prod"), FailsWith("unable to get app config for app: 'x'"));
}

TEST(AppConfigClient, ReadsThroughTheProxyAndAppliesThisBuildsOverrides) {
  standin::ConfigServer server;
  const fixture::Proxy proxy(SystemClock(), server.url());
  const int build = version::DevavuzBuild();
  server.Put("planner.json", Sprintf(R"({"name": "base", "overrides": [
      {"frombuild": %d, "name": "next"}, {"frombuild": %d, "name": "this"}]})",
                                     build + 1, build));

  ASSERT_OK_AND_ASSIGN(const auto config, GetAppConfigForReleaseOnServer(
                                              server.host(), {.App = "planner"}, proxy.server()));
  EXPECT_EQ(config.Name, "this");
  ASSERT_OK_AND_ASSIGN(const auto plain,
                       GetAppConfigForFilenameOnServer(server.host(), "planner.json",
                                                       proxy.server(), 0, /*skip_overrides=*/true));
  EXPECT_EQ(plain.Name, "base");
  EXPECT_THAT(GetAppConfigForReleaseOnServer(server.host(), {}, proxy.server()),
              FailsWith("unable to get filename for app config: "));
}

TEST(AppConfigClient, AMalformedDocumentIsAnError) {
  standin::ConfigServer server;
  const fixture::Proxy proxy(SystemClock(), server.url());
  std::string endless;
  for (int i = 0; i < 20000; ++i) endless += R"({"overrides": [)";
  for (int i = 0; i < 20000; ++i) endless += "]}";

  int count = 0;
  for (const std::string json :
       {"{", "[]", R"({"overrides": [{"frombuild": "1"}]})", endless.c_str()}) {
    const std::string file = Sprintf("%d.json", ++count);
    server.Put(file, json);
    EXPECT_FALSE(GetAppConfigForFilenameOnServer(server.host(), file, proxy.server())) << file;
  }
  EXPECT_EQ(server.http().RequestCount(), count);
}

}  // namespace
}  // namespace ovra::appconfig
