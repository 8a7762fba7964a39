/*
 * Runs the fetches against an HTTP server inside the test, which answers with the path it was
 * asked for, so that a returned body shows how the key was mapped. The fixture makes that server
 * the resolved configuration server; single tests then change the resolution or the environment
 * variable, or inject faults.
 */
#include "base/localconfig/localconfig.h"

#include <cstdlib>

#include "base/oqenv/oqenv.h"
#include "base/settings/settings.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/http/server.h"

namespace ovra::localconfig {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// The members are built before the constructor's body runs, so the settings, the log capture and
// the server are in place when the address is resolved.
class LocalConfigTest : public ::testing::Test {
 protected:
  LocalConfigTest() {
    // The variable wins over the resolved server, and an earlier test may have left it set.
    unsetenv("LOCAL_CONFIG_SERVER");
    // The two extra slashes check that the base loses them; otherwise the paths below would not
    // match.
    EXPECT_OK(oqenv::ResolveConfigServerURL(server.host() + "//"));
    server.Route("", [](const standin::Call& call) { return http::Response{.body = call.url}; });
  }

  const ScopedSettings settings{[](Settings& s) { s.Servers.Config = "https://prod.invalid"; }};
  const fixture::LogCapture logs;
  standin::HttpServer server;
};

TEST_F(LocalConfigTest, MapsKeysToTheLocalServer) {
  EXPECT_EQ(FetchByFilename("/config/prod.invalid/app/a.json", "file"), "/a.json");
  EXPECT_EQ(FetchByPathSegment("x/rapporter/y/rapporter/a/b.html", "rapporter", "file"),
            "/rapporter/a/b.html");
  EXPECT_EQ(FetchByURLReplacement("https://prod.invalid/t/a.html", "file"), "/t/a.html");
  EXPECT_EQ(ReadReportFromLocal("https://prod.invalid/rapporter/um/a.html"), "/rapporter/a.html");

  // Without the segment in the key there is no address to build, so the answer is nothing.
  EXPECT_EQ(FetchByPathSegment("x/b.html", "rapporter", "file"), std::nullopt);
  EXPECT_EQ(FetchByURLReplacement("https://other.invalid/a", "file"), std::nullopt);
  EXPECT_THAT(logs.Lines(),
              ::testing::Contains(
                  "WARN URL https://other.invalid/a does not contain https://prod.invalid"));
  // Four requests for the four mappings above: the two keys that did not fit never reached the
  // server.
  EXPECT_EQ(server.RequestCount(), 4u);
}

TEST_F(LocalConfigTest, FetchesNothingWithoutALocalServer) {
  ASSERT_OK(oqenv::ResolveConfigServerURL("https://prod.invalid"));
  EXPECT_EQ(FetchByFilename("a.json", "file"), std::nullopt);
  EXPECT_THAT(logs.Lines(), ElementsAre());

  // The variable now names the server although the resolution still points to production.
  setenv("LOCAL_CONFIG_SERVER", server.host().c_str(), 1);
  EXPECT_EQ(FetchByFilename("a.json", "file"), "/a.json");
}

// The variable is read as the resolution of the configuration server reads it.
TEST_F(LocalConfigTest, TheVariableCountsTrimmedAndNotWhenBlank) {
  setenv("LOCAL_CONFIG_SERVER", Sprintf(" %s\n", server.host()).c_str(), 1);
  EXPECT_EQ(LocalConfigServerURL(), server.url());
  EXPECT_EQ(FetchByFilename("a.json", "file"), "/a.json");

  ASSERT_OK(oqenv::ResolveConfigServerURL("https://prod.invalid"));
  // A blank variable does not count, and the production address speaks HTTPS, so neither source
  // gives a base.
  setenv("LOCAL_CONFIG_SERVER", " ", 1);
  EXPECT_EQ(LocalConfigServerURL(), "");
  EXPECT_EQ(FetchByFilename("a.json", "file"), std::nullopt);
  EXPECT_THAT(logs.Lines(), ElementsAre());
  unsetenv("LOCAL_CONFIG_SERVER");
}

TEST_F(LocalConfigTest, AnswersNothingForEachKindOfFailure) {
  using standin::Fault;
  for (const Fault& fault :
       {Fault::WithStatus(200), Fault::WithStatus(404, "no"), Fault::Drop(), Fault::CutShort()}) {
    // Each fault holds for one request, so the four fetches meet them in the order of the list.
    server.Inject(fault.Once());
    EXPECT_EQ(FetchByFilename("a.json", "layer"), std::nullopt);
  }
  // Four faults leave three lines, because the first one, a 200 with an empty body, is not logged.
  EXPECT_THAT(logs.Lines(),
              ElementsAre(Sprintf("WARN Local config server returned 404 for layer: %s/a.json",
                                  server.url()),
                          StartsWith("WARN Unable to read layer from local server"),
                          StartsWith("WARN Unable to read layer body from local server")));
}

}  // namespace
}  // namespace ovra::localconfig
