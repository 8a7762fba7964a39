/*
 * Checks how a map-services document is parsed, searched and turned into cache lifetimes. Most of
 * the ServerJson tests read the one document in kDocument, so a changed entry there can move the
 * expectations of several tests. Source feeds document text to DefaultExpirationProvider through
 * the real parser. The tests of the configured layers parse a small configuration instead and pass
 * a fallback that answers 99, a lifetime that no layer there has, so 99 shows that the fallback
 * was reached.
 */
#include <gmock/gmock.h>

#include <thread>

#include "org/mapservices/expiration.h"
#include "org/mapservices/server_json.h"
#include "schema/json/message_json.h"
#include "testing/check/check.h"

namespace ovra::mapservices {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::StartsWith;

// "Both" is an ArcGIS and a WMS service, "Soil" occurs twice in one list, and "Ping" and "Pong"
// name each other, so search order, duplicates and cycles each have a case. The lower-case
// "cacheexpiresdays" still fills CacheExpiresDays, and the key "unknown" is passed over.
constexpr char kDocument[] = R"({
  "cacheexpiresdays": 30, "MaxLevel": 18, "unknown": [1],
  "AgsServices": [
    {"Name": "*_ortho", "MinLevel": 3, "MaxLevel": 20},
    {"Name": "Both", "MinLevel": 1, "CacheExpiresDays": 7},
    {"Name": "Stands", "FieldAlias": {"navn": "Name"}, "CacheExpiresDays": 10, "WKID": 3857},
    {"Name": "Live", "CacheExpiresDays": -5}],
  "WmsServices": [
    {"Name": "Both", "MinLevel": 2, "CacheExpiresDays": 2},
    {"Name": "Soil"},
    {"Name": "Soil", "FieldAlias": {"navn": "Name"}, "disableIdentify": true},
    {"Name": "Roads", "CacheExpiresDays": 5}],
  "MergedLayers": [
    {"Name": "Pair", "Layers": "stands, Roads,", "MinLevel": 4, "MaxLevel": -1},
    {"Name": "Stale", "Layers": "Pair,Live"},
    {"Name": "Ping", "Layers": "Ping,Pong,Nobody", "CacheExpiresDays": 40},
    {"Name": "Pong", "Layers": "Ping,Stands"}]})";

// Parses `json` afresh at each call, so a test that replaces the text changes what the next
// provider is built from.
struct Source : ServerJSONProvider {
  std::string json = kDocument;
  Result<ServerDocument> ServerJSON() override { return ParseServerDocument(json); }
};

TEST(ServerJson, AMalformedDocumentIsAnError) {
  // The last text is well-formed JSON and fails on a type: MinLevel is an integer, and "3" is a
  // string.
  for (const char* json : {"", "{", "[]", R"({"AgsServices": [{"MinLevel": "3"}]})"}) {
    const auto document = ParseServerDocument(json);
    ASSERT_FALSE(document.has_value()) << json;
    EXPECT_THAT(document.error().text(), StartsWith("parse server.json: "));
  }
}

TEST(ServerJson, TheParsedDocumentIsKeptWhileItsBytesAreTheSame) {
  // Pointers are compared here, not contents. Holding `first` keeps its object alive, so a newly
  // parsed document could not turn up at the same address and pass by chance.
  const auto first = ParseServerDocument(kDocument)->parsed;
  EXPECT_EQ(ParseServerDocument(kDocument)->parsed, first);
  EXPECT_EQ(ParseServerDocument(R"({"MaxLevel": 1})")->parsed->MaxLevel, 1);
}

TEST(ServerJson, LevelsAndEntries) {
  ASSERT_OK_AND_ASSIGN(const auto document, ParseServerJSON(kDocument));
  EXPECT_EQ(document.GetMinMaxLevelForService("county_ortho"), (ZoomLevels{3, 20}));
  // The ArcGIS entry is found before the WMS one, hence 1 and not 2. It gives no MaxLevel, so the
  // document's 18 fills in, as it does for the -1 of "Pair".
  EXPECT_EQ(document.GetMinMaxLevelForService("Both"), (ZoomLevels{1, 18}));
  EXPECT_EQ(document.GetMinMaxLevelForService("Pair"), (ZoomLevels{4, 18}));
  EXPECT_EQ(document.GetMinMaxLevelForService("both"), (ZoomLevels{0, 18}));

  EXPECT_EQ(document.GetAgsLayer("Stands")->GetWKID(), 3857);
  EXPECT_EQ(document.GetWmsLayer("Soil")->GetWKID(), 25833);
  EXPECT_FALSE(document.GetWmsLayer("Soil")->DisableIdentify);
  EXPECT_FALSE(document.GetMergedLayer("pair"));
}

TEST(ServerJson, AServiceWithAliasesShowsOnlyTheirFields) {
  ASSERT_OK_AND_ASSIGN(const auto document, ParseServerJSON(kDocument));
  // The first "Soil" has no aliases and is skipped, so the second one answers. Field names ignore
  // case for WMS services but not for ArcGIS ones, which is why "NAVN" fails for "Stands" below.
  EXPECT_EQ(document.AliasForField("NAVN", "soil"), "Name");
  EXPECT_EQ(document.AliasForField("areal", "Soil"), std::nullopt);
  EXPECT_EQ(document.AliasForField("navn", "stands"), "Name");
  EXPECT_EQ(document.AliasForField("NAVN", "Stands"), std::nullopt);
  EXPECT_EQ(document.AliasForField("areal", "Roads"), "areal");
}

TEST(ServerJson, Lifetimes) {
  ASSERT_OK_AND_ASSIGN(auto document, ParseServerJSON(kDocument));
  // "Pair" starts from the document's 30 and falls to 10 by "stands" and to 5 by "Roads". "Stale"
  // meets the -5 of "Live", which a merged layer turns into -1. "Ping" goes from 40 to 30 by
  // "Pong" and to 10 by the "Stands" inside "Pong".
  const std::pair<const char*, ExpirationDays> cases[] = {
      {" both ", 2}, {"Soil", 30},  {"Nobody", 30}, {"Live", -5},
      {"Pair", 5},   {"Stale", -1}, {"Ping", 10}};
  for (const auto& [name, days] : cases) {
    EXPECT_EQ(document.CacheExpirationDaysForService(name), days) << name;
  }
  // "Both" shows the ArcGIS 7, since that list is entered after the WMS one. "Soil", "Live" and
  // "Stale" have no positive lifetime and are left out.
  EXPECT_THAT(document.LayersWithExpiration(),
              ElementsAre(Pair("Both", 7), Pair("Pair", 5), Pair("Ping", 10), Pair("Pong", 10),
                          Pair("Roads", 5), Pair("Stands", 10)));
  // With no default, the own lifetime of "Pair" is 0, and the positive ones of its members cannot
  // raise it.
  document.CacheExpiresDays = 0;
  EXPECT_EQ(document.CacheExpirationDaysForService("Pair"), 0);
}

TEST(ServerJson, Styles) {
  // In the third case "+" decodes to a space, which is trimmed off. The last two have a "=" but
  // yield no "styles" parameter, one for lack of the name and one for a broken escape, so the
  // whole text becomes the value.
  const std::pair<const char*, const char*> cases[] = {{" ", ""},
                                                       {"two words", "&STYLES=two+words"},
                                                       {"?Styles=+default&x=1", "&STYLES=default"},
                                                       {"&styles=", "&STYLES="},
                                                       {"x=1", "&STYLES=x%3D1"},
                                                       {"styles=%", "&STYLES=styles%3D%25"}};
  for (const auto& [styles, fragment] : cases) {
    EXPECT_EQ(WmsService{.Styles = styles}.StylesQueryFragment(), fragment);
  }
}

TEST(Expiration, TheDefaultRuleFollowsTheDocument) {
  Source source;
  const auto rule = DefaultExpirationProvider(source);
  // Declared after `rule`, so the threads are joined before the rule that they call is destroyed.
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      EXPECT_EQ(rule("maps.invalid/Stands/MapServer/tile/1/2/3", "mapcache"), 10);
      EXPECT_EQ(rule("maps.invalid/Roads/MapServer/export", "mapcache"), 5);
      EXPECT_EQ(rule("maps.invalid/Stands/MapServer", "mapcache"), 10);
    });
  }
  EXPECT_EQ(rule("maps.invalid/Other/MapServer", "mapcache"), 30);
  EXPECT_EQ(rule("maps.invalid/Stands/MapServer", "config"), 0);

  // The threads may still be running here. They call only `rule`, which does not go back to the
  // source.
  source.json = "broken";
  EXPECT_EQ(DefaultExpirationProvider(source)("maps.invalid/Stands/MapServer", "mapcache"), 0);
}

TEST(Expiration, AServiceNameIsAWholePathSegment) {
  Source source;
  source.json = R"({"cacheexpiresdays": 30, "AgsServices": [
    {"Name": "foto", "CacheExpiresDays": 3}, {"Name": "ortofoto"},
    {"Name": "Bilder/Flyfoto", "CacheExpiresDays": 4}]})";
  const auto rule = DefaultExpirationProvider(source);
  // "ortofoto" ends in "foto" but must get the default 30, not 3. A name may also span two
  // segments: "Bilder/Flyfoto" gives 4, while the same last segment under "Gamle" does not match.
  const std::pair<const char*, ExpirationDays> cases[] = {
      {"maps.invalid/rest/services/ortofoto/MapServer/tile/1/2/3", 30},
      {"maps.invalid/rest/services/foto/MapServer/tile/1/2/3", 3},
      {"foto/MapServer/export", 3},
      {"maps.invalid/rest/services/ortofoto/MapServer/export", 30},
      {"maps.invalid/rest/services/Bilder/Flyfoto/MapServer/tile/1/2/3", 4},
      {"maps.invalid/rest/services/Gamle/Flyfoto/MapServer/tile/1/2/3", 30},
  };
  for (const auto& [url, days] : cases) EXPECT_EQ(rule(url, "mapcache"), days) << url;
}

TEST(Expiration, ConfiguredLayersGoBeforeTheFallback) {
  ASSERT_OK_AND_ASSIGN(const auto config, ParseJson<pb::Config>(R"({"map": {
    "background": [{"url": "https://a.invalid/base", "cacheExpirationDays": 9}],
    "layers": [{"url": "https://a.invalid/x", "cacheExpirationDays": 1},
               {"url": "http://a.invalid/x", "cacheExpirationDays": 2},
               {"url": "https://a.invalid/xy", "cacheExpirationDays": 3},
               {"url": "https://a.invalid/z"}, {"cacheExpirationDays": 4}]}})"));
  const auto fallback = [](std::string_view, std::string_view) -> ExpirationDays { return 99; };
  const auto rule = AppExpirationProvider(&config, fallback);
  // The two addresses ending in "/x" differ only in scheme, which does not count, and the later
  // entry's 2 is expected. Both "a.invalid/x" and "a.invalid/xy" occur in the next URL, and the
  // longer one gives 3.
  EXPECT_EQ(rule("https://a.invalid/x/1", "mapcache"), 2);
  EXPECT_EQ(rule("http://a.invalid/xy/1", "mapcache"), 3);
  EXPECT_EQ(rule("a.invalid/z", "mapcache"), 99);
  EXPECT_EQ(rule("a.invalid/base", "mapcache"), 99);
  EXPECT_EQ(rule("a.invalid/x", "config"), 99);
  EXPECT_EQ(AppExpirationProvider(nullptr, fallback)("a.invalid/x", "mapcache"), 99);
}

// A layer whose address is only a scheme names no service, and so lends its lifetime to none.
TEST(Expiration, ALayerWithoutAnAddressMatchesNoURL) {
  ASSERT_OK_AND_ASSIGN(const auto config, ParseJson<pb::Config>(R"({"map": {"layers": [
    {"name": "Draft", "url": "https://", "cacheExpirationDays": 365},
    {"name": "Old", "url": "http://", "cacheExpirationDays": 200},
    {"name": "Roads", "url": "https://a.invalid/roads", "cacheExpirationDays": 2}]}})"));
  const auto fallback = [](std::string_view, std::string_view) -> ExpirationDays { return 99; };
  const auto rule = AppExpirationProvider(&config, fallback);
  // Without its scheme such an address is empty, and an empty text occurs in every URL. If it were
  // kept as a rule, 365 or 200 would come back here.
  EXPECT_EQ(rule("b.invalid/stands/MapServer/tile/1/2/3", "mapcache"), 99);
  EXPECT_EQ(rule("a.invalid/roads/1", "mapcache"), 2);
}

}  // namespace
}  // namespace ovra::mapservices
