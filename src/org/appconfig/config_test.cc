#include "org/appconfig/config.h"

#include "base/value/json.h"
#include "testing/check/check.h"

namespace ovra::appconfig {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kWithOverrides[] = R"({
  "name": "base", "syncIntervalSeconds": 60, "gdalServerURL": "gdal", "filetypes": {"a": "b"},
  "jobTrackLogConfig": {"maxDistance": 1, "minDistance": 2},
  "urlRewriteBeforeWebList": [{"match": "m"}],
  "overrides": [
    {"frombuild": 300, "name": "300", "syncIntervalSeconds": 30, "gdalServerURL": "",
     "filetypes": {}, "urlRewriteBeforeWebList": [], "overrides": [{"name": "nested"}]},
    {"frombuild": 100, "name": "100", "visma": "v", "syncIntervalSeconds": 0, "filetypes": null},
    {"frombuild": 200, "name": "200", "jobTrackLogConfig": {"maxDistance": 5}}]})";

Config ForBuild(int64_t build) {
  Config config = ParseJson<Config>(kWithOverrides).value();
  config.ApplyOverrides(build);
  return config;
}

TEST(Overrides, ApplyInOrderUpToTheBuild) {
  EXPECT_EQ(ForBuild(99).Name, "base");
  EXPECT_EQ(ForBuild(100).Name, "100");

  const Config middle = ForBuild(250);
  EXPECT_EQ(middle.Name, "200");
  EXPECT_EQ(middle.Visma, "v");
  EXPECT_EQ(middle.SyncIntervalSeconds, 60);
  EXPECT_EQ(middle.FileTypes->size(), 1);
  EXPECT_EQ(middle.JobTrackLogConfig, gps::OvraloggConfigTrackLog{.MaxDistance = 5});

  const Config last = ForBuild(300);
  EXPECT_EQ(last.Name, "300");
  EXPECT_EQ(last.SyncIntervalSeconds, 30);
  EXPECT_EQ(last.GdalServerURL, "");
  EXPECT_THAT(*last.FileTypes, IsEmpty());
  EXPECT_THAT(*last.URLRewriteBeforeWebList, IsEmpty());
}

TEST(Config, StagingAndLoginSwitches) {
  const Config empty;
  EXPECT_FALSE(empty.UseStagingForBuild(5));
  EXPECT_FALSE(empty.IsForceVsysIDLogin());
  EXPECT_FALSE(empty.IsVsysIDContractorEnabled("1"));
  EXPECT_THAT(empty.VsysIDContractorOrgNums(), IsEmpty());

  ASSERT_OK_AND_ASSIGN(const auto config, ParseJson<Config>(R"({
    "stagingOrgConfigVersion": 5, "feature": {"forceVsysID": true, "vsysIDContractors": [
      {"orgNum": "2", "enabled": true}, {"orgNum": "1", "enabled": true}, {"orgNum": "1"},
      {"orgNum": "2", "enabled": true}, {"orgNum": "3"}, {"enabled": true}]}})"));
  EXPECT_TRUE(config.UseStagingForBuild(5));
  EXPECT_FALSE(config.UseStagingForBuild(4));
  EXPECT_TRUE(config.IsForceVsysIDLogin());
  EXPECT_TRUE(config.IsVsysIDContractorEnabled("1"));
  EXPECT_FALSE(config.IsVsysIDContractorEnabled(""));
  EXPECT_THAT(config.VsysIDContractorOrgNums(), ElementsAre("1", "2"));
}

struct FixedToken : http::TokenSource {
  Result<std::string> token = "a&b";

  std::string GetBearerSource() const override { return "oq"; }
  std::string GetTemplateKey() const override { return "oqtoken"; }
  Result<std::string> GetTokenForURL(std::string_view) override { return token; }
};

TEST(CustomHeaders, TakeTheTokenWhenThereIsOne) {
  const OvraloggCustomHeadersServices services = {
      {"maps", {{"x-api-auth", {"Bearer {{oqtoken}}", "{{#open}}"}}}}, {"bare", {}}};
  const auto values = [&](http::TokenSource* source) {
    return ToHeader(services, source).at("maps").Values("X-Api-Auth");
  };
  FixedToken source;
  EXPECT_THAT(values(&source), ElementsAre("Bearer a&b", ""));
  source.token = Errorf("missing token");
  EXPECT_THAT(values(&source), ElementsAre("Bearer {{oqtoken}}", "{{#open}}"));
  EXPECT_EQ(values(nullptr), values(&source));

  const auto headers = ToHeader(services, nullptr);
  EXPECT_EQ(headers.at("maps").begin()->name, "X-Api-Auth");
  EXPECT_TRUE(headers.at("bare").empty());
}

}  // namespace
}  // namespace ovra::appconfig
