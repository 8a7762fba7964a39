/*
 * Checks the file names for releases and for the planner, and the reading of documents through a
 * config server and proxy that the fixture runs. A reading test puts a document on the server and
 * fetches it with Read(), so that fetching, parsing and reuse are exercised together.
 */
#include "org/orgconfig/client.h"

#include "base/oqenv/oqenv.h"
#include "org/companies/registry.h"
#include "testing/check/check.h"
#include "testing/config_server/config_server.h"
#include "testing/proxy/proxy.h"

namespace ovra::orgconfig {
namespace {

TEST(OrgConfigClient, FileNames) {
  const auto name = [](const char* app, const char* env, const char* org_num) {
    return OrgConfigNameForRelease({.App = app, .SdEnv = env}, org_num);
  };
  // The first two differ in their month, which depends on the organisation's configuration name.
  // An organisation that is not listed gets the default file, which has no month, and a named
  // environment takes the month's place.
  EXPECT_EQ(name("ovralogg-rireroro", "", "100000006"), "ovralogg-rireroro-elvheim-202605.json");
  EXPECT_EQ(name("ovralogg-rireroro", "", "100000003"), "ovralogg-rireroro-kvistra-202604.json");
  EXPECT_EQ(name("ovralogg-rireroro", "", "9"), "ovralogg-rireroro-default.json");
  EXPECT_EQ(name("ovralogg-rireroro", "dev", "100000006"), "ovralogg-rireroro-elvheim-dev.json");
  // This registry entry names no file. The release name is built all the same, while
  // PlannerConfigFileForOrgNum() fails for the same number in the next test.
  EXPECT_EQ(name("planner", "", "100000013"), "planner-.json");
  EXPECT_EQ(name("vozuvarora", "stg", "100000010"), "vozuvarora-ulvmark-beta.json");
  // The app is known but its environment is not, so the message carries the name used in errors,
  // "ovrakultur", and not "vozuvarora".
  EXPECT_THAT(name("vozuvarora", "x", "9"), FailsWith("config filename for ovrakultur: unable to"));
  EXPECT_THAT(name("x", "", "9"), FailsWith("unable to get app config for app: 'x'"));
}

TEST(OrgConfigClient, PlannerFileNames) {
  const std::string ulvmark = companies::Ulvmark().configname();
  const struct {
    std::string_view org_num;
    bool beta, staging;
    std::string file;
  } cases[] = {{companies::Ulvmark().orgnum(), false, false, "planner-" + ulvmark},
               {companies::Ulvmark().orgnum(), true, false, "planner-" + ulvmark + "-beta"},
               {companies::Ulvmark().orgnum(), true, true, "planner-" + ulvmark + "-beta-staging"},
               {"999999999", false, false, "planner-default"},
               {"999999999", true, false, "planner-default-beta"}};
  for (const auto& c : cases) {
    EXPECT_EQ(PlannerConfigFileForOrgNum(c.org_num, c.beta, c.staging).value(), c.file)
        << c.org_num;
  }
  EXPECT_THAT(PlannerConfigFileForOrgNum("100000013", false, false),
              FailsWith("missing planner config file for 100000013"));
}

class OrgConfigRead : public ::testing::Test {
 protected:
  Result<ConfigPtr> Read(std::string_view file) {
    return OrgConfigNamed(file, server_.host(), proxy_.server());
  }

  // Has to be declared ahead of the proxy, whose initialiser asks for this server's URL. Members
  // are destroyed in reverse, so the server also outlives the proxy.
  standin::ConfigServer server_;
  const fixture::Proxy proxy_{SystemClock(), server_.url()};
};

TEST_F(OrgConfigRead, FailsOnAMissingOrMalformedDocument) {
  server_.Put("cut.json", R"({"name": "U)");
  // Well-formed JSON whose value does not fit the field; the error has to give the path to it,
  // index included.
  server_.Put("wrong.json", R"({"sync": {"collections": [{"batchSize": -1}]}})");
  EXPECT_FALSE(Read("missing.json"));
  EXPECT_THAT(Read("cut.json"), FailsWith("invalid JSON"));
  EXPECT_THAT(Read("wrong.json"), FailsWith("sync.collections[0].batchSize"));
}

TEST_F(OrgConfigRead, ParsesAgainOnlyWhenTheBytesChange) {
  // As a developer's server, it is asked anew for every read.
  ASSERT_OK(oqenv::ResolveConfigServerURL(server_.url()));
  server_.Put("a.json", R"({"name": "first"})");
  ASSERT_OK_AND_ASSIGN(const auto first, Read("a.json"));
  // Compares pointers, not contents: equality shows that the second read reused the parsed
  // message.
  EXPECT_EQ(Read("a.json"), first);

  server_.Put("a.json", R"({"name": "second"})");
  ASSERT_OK_AND_ASSIGN(const auto second, Read("a.json"));
  EXPECT_EQ(second->name(), "second");
  // The earlier message must stay intact for those who still hold it after its table entry is
  // replaced.
  EXPECT_EQ(first->name(), "first");
}

}  // namespace
}  // namespace ovra::orgconfig
