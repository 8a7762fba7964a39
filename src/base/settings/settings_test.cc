#include "base/settings/settings.h"

#include <cstdlib>

#include "base/file/file.h"
#include "base/settings/default_json.h"
#include "base/value/json_util.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra {
namespace {

TEST(Settings, TheRecordTheDefaultsAndTheDocumentAgree) {
  ASSERT_OK_AND_ASSIGN(const Value in_file, ParseJson(settings::DefaultJson()));
  EXPECT_EQ(ToJsonValue(GetSettings()), in_file);

  ASSERT_OK_AND_ASSIGN(const auto page, file::ReadFile(OVRA_TEST_DIR "/../../../docs/settings.md"));
  for (const auto& [section, entries] : in_file.AsMap()) {
    for (const auto& [key, value] : entries.AsMap()) {
      EXPECT_TRUE(page.contains(Sprintf("`%s.%s`", section, key))) << section << '.' << key;
    }
  }
}

TEST(Settings, AnUnsetOneNamesItselfAndMatchesNothing) {
  const ScopedSettings outer([](Settings& s) { s.Servers.Config = "a"; });
  {
    const ScopedSettings inner([](Settings& s) { s.Servers.Config = ""; });
    const Setting& unset = GetSettings().Servers.Config;
    EXPECT_THAT(unset.Require(), FailsWith("the setting servers.config is not set"));
    EXPECT_FALSE(unset.Matches(""));
  }
  EXPECT_EQ(GetSettings().Servers.Config.Require(), "a");
  EXPECT_TRUE(GetSettings().Servers.Config.Matches("a"));
}

class SettingsFile : public ::testing::Test {
 protected:
  SettingsFile() { setenv(variable_.c_str(), dir_.Path("settings.json").c_str(), 1); }
  ~SettingsFile() override { unsetenv(variable_.c_str()); }

  Status Load(std::string_view json) {
    dir_.Write("settings.json", json);
    return LoadSettings();
  }

 private:
  const std::string variable_{kSettingsFileVariable};
  const fixture::TempDir dir_;
  const ScopedSettings restore_{[](Settings& s) { s.Servers.Config = "before"; }};
};

TEST_F(SettingsFile, IsLaidOverTheSettings) {
  const Settings& earlier = GetSettings();
  const fixture::LogCapture log;
  ASSERT_OK(Load(R"({"servers": {"confg": "x"}})"));
  EXPECT_EQ(GetSettings().Servers.Config.value(), "before");
  EXPECT_EQ(log.Text(), "WARN Ignoring unknown setting servers.confg\n");

  ASSERT_OK(Load(R"({"servers": {"config": "after"}})"));
  EXPECT_EQ(GetSettings().Servers.Config.value(), "after");
  EXPECT_EQ(earlier.Servers.Config.value(), "before");
}

TEST_F(SettingsFile, ChangesNothingWhenItIsBad) {
  EXPECT_THAT(LoadSettings(), FailsWith("failed to read the settings file"));
  EXPECT_THAT(Load("{"), FailsWith("invalid JSON"));
  EXPECT_THAT(Load(R"({"servers": {"config": "after"}, "mail": []})"), FailsWith("mail: cannot"));
  EXPECT_THAT(Load(R"({"servers": {"config": true}})"), FailsWith("servers.config: cannot"));
  EXPECT_EQ(GetSettings().Servers.Config.value(), "before");
}

}  // namespace
}  // namespace ovra
