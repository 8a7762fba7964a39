/*
 * Tests how the configuration server is chosen and how the ports file is parsed, cached and
 * refused. The fixture clears three variables and the process-wide state before each of its tests.
 * UsePortsFile resets the state again, because a ports file once read is not read anew. Resolved
 * gives an address or an error's text, so both can be checked by the same comparison.
 */
#include "base/oqenv/oqenv.h"

#include <cstdlib>

#include "base/settings/settings.h"
#include "testing/check/check.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::oqenv {
namespace {

// Covers several parsing cases at once: the commented-out selenium port and the noise line are
// ignored, the carriage return and outer blanks are trimmed, and the second PORT_CONFIG wins, so
// that port is 3.
constexpr std::string_view kPorts =
    "# PORT_SELENIUM=9\nPORT_API=1\r\n\n  PORT_AUTH=2 "
    "\nnoise\nPORT_CONFIG=0\nPORT_CONFIG=3\nPORT_SYNC=4";

class OqenvTest : public ::testing::Test {
 protected:
  OqenvTest() {
    for (const char* name :
         {"LOCAL_CONFIG_SERVER", "OVRAGIS_EXPECT_LOCAL", "OVRAGIS_LOCAL_PORTS_FILE"})
      unsetenv(name);
    ResetForTesting();
  }

  // The address, or the text of the error.
  static std::string Resolved(std::string_view host_text) {
    const Result<http::Url> url = ResolveConfigServerURL(host_text);
    return url ? url->String() : url.error().text();
  }

  std::string UsePortsFile(std::string_view content) const {
    const std::string path = dir.Write("ports.env", content);
    setenv("OVRAGIS_LOCAL_PORTS_FILE", path.c_str(), 1);
    ResetForTesting();
    return path;
  }

  const fixture::TempDir dir;
  const ScopedSettings settings{[](Settings& s) { s.Servers.Config = "https://prod.invalid"; }};
};

TEST_F(OqenvTest, PrefersTheHostsTextThenTheVariableThenThePortsFileThenProduction) {
  EXPECT_EQ(Resolved(" "), "https://prod.invalid");
  EXPECT_EQ(LocalSyncServerURL(), "");
  UsePortsFile(kPorts);
  EXPECT_EQ(Resolved(""), "http://localhost:3");
  setenv("LOCAL_CONFIG_SERVER", " dev:5 ", 1);
  EXPECT_EQ(Resolved(""), "http://dev:5");
  EXPECT_EQ(Resolved(" given:6/x "), "http://given:6/x");
}

TEST_F(OqenvTest, RecordsOnlyAPlainHttpServerAndKeepsItOnFailure) {
  ASSERT_OK(ResolveConfigServerURL("dev:5"));
  // The message quotes the text as given, with its blanks.
  EXPECT_EQ(Resolved(" http:// "), "config server: \" http:// \" has no host");
  EXPECT_EQ(Resolved("dev:x"),
            "config server: cannot parse \"dev:x\": invalid port \":x\" after host");
  EXPECT_EQ(RecordedLocalConfigServer()->host, "dev:5");
  ASSERT_OK(ResolveConfigServerURL("https://dev"));
  EXPECT_FALSE(RecordedLocalConfigServer());
}

TEST_F(OqenvTest, ReadsThePortsFileOnce) {
  UsePortsFile(kPorts);
  EXPECT_EQ(LocalAuthServerURL(), "http://localhost:2");
  // The file is now empty and would be refused if read again, so port 4 below shows that the
  // cached entries are used.
  dir.Write("ports.env", "");
  EXPECT_EQ(LocalSyncServerURL(), "http://localhost:4");
  EXPECT_EQ(LocalSeleniumServerURL(), "");
}

// A script may write "PORT_SELENIUM=" when it started no such server.
TEST_F(OqenvTest, AnEmptyOptionalPortIsNoServer) {
  UsePortsFile(Sprintf("%s\nPORT_SELENIUM=\n", kPorts));
  EXPECT_EQ(LocalSyncServerURL(), "http://localhost:4");
  EXPECT_EQ(LocalSeleniumServerURL(), "");
}

TEST_F(OqenvTest, FailsOnAnIncompleteOrMissingPortsFile) {
  // PORT_API is empty, and the blank before "=" makes the last key "PORT_SYNC ", so both count as
  // missing. They are listed in the order of the parser's check, not of the file.
  const std::string path = UsePortsFile("PORT_API=\nPORT_AUTH=2\nPORT_CONFIG=3\nPORT_SYNC = 4");
  EXPECT_EQ(
      Resolved(""),
      Sprintf("config server: invalid local ports file %q: missing PORT_SYNC, PORT_API", path));
  // A bad entry voids the whole file, so the valid PORT_AUTH=2 gives no address either.
  EXPECT_EQ(LocalAuthServerURL(), "");

  setenv("OVRAGIS_LOCAL_PORTS_FILE", "/no/such", 1);
  ResetForTesting();
  EXPECT_THAT(ReadLocalPorts(),
              FailsWith("unable to read OVRAGIS_LOCAL_PORTS_FILE=\"/no/such\": "));
}

TEST_F(OqenvTest, NeverFallsBackToProductionWhenLocalServersAreExpected) {
  for (const char* off : {"", "0", " No", "FALSE"}) {
    setenv("OVRAGIS_EXPECT_LOCAL", off, 1);
    EXPECT_EQ(Resolved(""), "https://prod.invalid");
  }
  // The rounds above cached an empty set of ports, so the read succeeds and the later check
  // refuses. After the reset below, the read itself fails, with its own message.
  setenv("OVRAGIS_EXPECT_LOCAL", "off", 1);
  EXPECT_EQ(
      Resolved(""),
      "local mode expected (OVRAGIS_EXPECT_LOCAL) but no local config server could be resolved");
  ResetForTesting();
  EXPECT_EQ(Resolved(""),
            "config server: OVRAGIS_EXPECT_LOCAL=1 requires OVRAGIS_LOCAL_PORTS_FILE to point to "
            "this worktree's local/ports.env");
}

TEST_F(OqenvTest, BootstrapTextNamesTheHostAndAFileThatIsReadAnew) {
  // Caches an empty result first, so that the ports found at the end prove a new read.
  ASSERT_OK(ReadLocalPorts());
  EXPECT_EQ(Resolved("local://10.0.2.2"),
            "config server bootstrap: \"local://10.0.2.2\" missing host or ports query");
  // The malformed text was refused before it could change the state.
  EXPECT_FALSE(ExpectsLocal());
  EXPECT_THAT(Resolved("local://10.0.2.2?ports=/no/such"), ::testing::StartsWith("unable to read"));

  // The blank in the name makes the path need escaping in the query.
  const std::string path = dir.Write("my ports.env", kPorts);
  EXPECT_EQ(Resolved("local://10.0.2.2?ports=" + http::QueryEscape(path)), "http://10.0.2.2:3");
  EXPECT_EQ(LocalSyncServerURL(), "http://10.0.2.2:4");
  EXPECT_TRUE(ExpectsLocal());
}

TEST(IsDeployedRuntime, CountsAnEmptyValue) {
  setenv("K_SERVICE", "", 1);
  EXPECT_TRUE(IsDeployedRuntime());
}

}  // namespace
}  // namespace ovra::oqenv
