/*
 * Checks the reading of identify answers: which hit counts as a polygon, how attributes become
 * numbers and when that is logged, and how patterns rewrite text.
 */
#include "geo/agsidentify/response.h"

#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::agsidentify {
namespace {

using testing::HasSubstr;

TEST(IdentifyResponse, GivesTheFirstHitOnlyWhenItIsAPolygon) {
  ASSERT_OK_AND_ASSIGN(auto response, ParseJson<AgsIdentifyResponse>(R"({"results": [
      {"geometry": {"rings": [[[0,0],[0,100],[250,100],[250,0],[0,0]]],
                    "spatialReference": {"wkid": 25833}}},
      {"geometry": {"x": 1, "y": 2}}]})"));
  const AgsIdentifyResult* stand = response.FirstResult();
  ASSERT_NE(stand, nullptr);
  // The ring is a rectangle of 250 by 100, hence 25,000.
  EXPECT_EQ(stand->Geometry->Area(), 25'000);
  ASSERT_EQ(stand->PolygonGeometries().size(), 1);
  EXPECT_EQ(stand->PolygonGeometries()[0].SpatialReference.Wkid, 25833);

  // With the polygon gone, the point is the first result. The erase also invalidates `stand`,
  // which is not used after it.
  response.Results.erase(response.Results.begin());
  EXPECT_EQ(response.FirstResult(), nullptr);
  EXPECT_EQ(response.Results[0].Geometry->Area(), std::nullopt);
  EXPECT_TRUE(response.Results[0].PolygonGeometries().empty());
  EXPECT_EQ(AgsIdentifyResponse().FirstResult(), nullptr);
}

TEST(IdentifyResult, ReadsNumbersOfAnySize) {
  const fixture::LogCapture log;
  const AgsIdentifyResult hit{
      .Attributes = {{"id", 1234567.0}, {"age", "85"}, {"volume", 2.5}, {"name", "Lia"}}};
  EXPECT_EQ(hit.IntAttr("id"), 1234567);
  EXPECT_EQ(hit.StringAttr("id"), "1.234567e+06");
  EXPECT_EQ(hit.IntAttr("age"), 85);
  EXPECT_EQ(hit.FloatAttr("volume"), 2.5);
  EXPECT_EQ(hit.IntAttr("missing"), 0);
  EXPECT_EQ(hit.FloatAttr("missing"), 0);
  // Missing attributes give 0 silently; the two failed conversions below log one line each.
  EXPECT_EQ(log.Text(), "");

  EXPECT_EQ(hit.IntAttr("volume"), 0);
  EXPECT_EQ(hit.FloatAttr("name"), 0);
  EXPECT_EQ(log.Lines().size(), 2);
}

TEST(IdentifyResult, RewritesAnAttributeByAPattern) {
  const AgsIdentifyResult hit{.Attributes = {{"site", "G17 på F11"}, {"short", "på"}}};
  // The third case takes "G" as tree and "17" as group 2, so "${2}0" gives "170"; "$9" names no
  // group and leaves nothing. The "på" case shows that an empty match does not split the two bytes
  // of "å".
  const std::pair<const char*, const char*> cases[] = {
      {"site", "G17 på F11"},
      {R"(s/site/([A-Z])(\d+)/$2$1/)", "17G på 11F"},
      {R"(s/site/^(?P<tree>.)(\d+).*/${tree}-${2}0 $$ $9/)", "G-170 $ "},
      {"s/short/p*/-/", "-å-"},
      {"s/missing/^$/none/", "none"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(hit.GetStringAttr(name), want) << name;

  const fixture::LogCapture log;
  EXPECT_THAT(hit.RegexStringAttr("s/site/(/x/"), FailsWith("invalid regex pattern '('"));
  // This pattern has only three parts, so it comes back unchanged and the reason goes to the log.
  EXPECT_EQ(hit.GetStringAttr("s/site/a"), "s/site/a");
  EXPECT_THAT(log.Text(), HasSubstr("Error parsing pattern: invalid pattern 's/site/a'"));
}

}  // namespace
}  // namespace ovra::agsidentify
