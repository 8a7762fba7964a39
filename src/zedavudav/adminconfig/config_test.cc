/*
 * Checks the record that zedaVudavConfig builds for the admin application: edit configs looked up
 * by collection name, table configs, server settings, reports per customer, and the JSON made from
 * them. Most tests build a config through Built, then read its fields or compare their JSON.
 * Settings are not passed in as arguments, so a test that needs other values keeps a
 * ScopedSettings alive while it builds. The last test covers the sync filter by itself, over a
 * store in memory.
 */
#include "zedavudav/adminconfig/config.h"

#include <gmock/gmock.h>

#include "base/settings/settings.h"
#include "base/value/json_util.h"
#include "sync/registry/options.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/http/memory_cache.h"

namespace ovra::adminconfig {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;

// EXPECT_OK records a failed build but does not stop the test, so an empty record is returned
// instead of dereferencing an error; later checks then run against that empty record. Tests that
// expect a failure call zedaVudavConfig directly. The address passed here is the prefix of the
// report templates checked further down.
ZedaVudavConfig Built(bool is_test_build) {
  Result<ZedaVudavConfig> config = zedaVudavConfig(is_test_build, "https://config.invalid");
  EXPECT_OK(config);
  return config ? *std::move(config) : ZedaVudavConfig();
}

// The lookups take a whole PBField; the tests fill in just the name, which is what they compare.
pb::PBField Field(const std::string& name) {
  pb::PBField field;
  field.set_name(name);
  return field;
}

// Expected documents are compared as parsed values, so line breaks and indentation in the literals
// do not matter. A literal that does not parse has no value to return, so it must be valid JSON.
Value Json(std::string_view text) { return ParseJson(text).value(); }

// The match is on the end of the name: "UMPlantelagerTelling" contains both features but ends in
// "Telling". "UMRAravadaded" ends in no feature name and is found by the suffix "RAravadaded". The
// Telling entry comes first and has an empty suffix, yet "UMPlantelager" gets past it, so an empty
// suffix must not count as a match.
TEST(EditConfigs, TheFirstWhoseSuffixOrFeatureEndsTheNameAnswers) {
  const ZedaVudavConfig config = Built(false);
  const struct {
    std::string_view collection;
    std::string_view feature;
  } cases[] = {
      {"UMPlantelagerTelling", "Telling"},  // Before "Plantelager", which it also contains.
      {"UMPlantingTelling", "Telling"},
      {"UMRAravadaded", "Skogkultur"},  // By the suffix of job collections.
      {"UMFakturalinje", "Fakturalinje"},
      {"UMPlantelager", "Plantelager"},
      {"UMDoneWork", "DoneWork"},
  };
  // Capturing starts before the first lookup, because a successful Get must log nothing. The text
  // accumulates, so the comparison at the end covers the whole test.
  const fixture::LogCapture log;
  for (const auto& [collection, feature] : cases) {
    const EditConfig* found = config.Get(collection);
    ASSERT_NE(found, nullptr) << collection;
    EXPECT_EQ(found->AppFeature, feature) << collection;
  }
  EXPECT_EQ(log.Text(), "");

  // A name without a config gives null and one error in the log. In the second name the known
  // suffix is followed by an X, so it no longer ends the name.
  EXPECT_EQ(config.Get("UMPPlantingGeom"), nullptr);
  EXPECT_EQ(config.Get("UMRAravadadedX"), nullptr);
  EXPECT_EQ(log.Text(),
            "ERROR Missing ovra admin edit config for collection UMPPlantingGeom\n"
            "ERROR Missing ovra admin edit config for collection UMRAravadadedX\n");
}

TEST(EditConfigs, FieldsMatchByTheirExactName) {
  const ZedaVudavConfig config = Built(false);
  const EditConfig& storage = *config.Get("UMPlantelager");
  // Case and a trailing blank make a different name. Order fields and action fields are separate
  // lists: "nickname" is found in the first and not in the second.
  EXPECT_TRUE(storage.ActionFieldContains(Field("comment")));
  EXPECT_FALSE(storage.ActionFieldContains(Field("Comment")));
  EXPECT_FALSE(storage.ActionFieldContains(Field("comment ")));
  EXPECT_TRUE(storage.OrderFieldContains(Field("nickname")));
  EXPECT_FALSE(storage.ActionFieldContains(Field("nickname")));

  const EditConfig& jobs = *config.Get("UMRAravadaded");
  // The sizes pin both lists, so adding or removing a job field in the config means changing these
  // numbers too.
  EXPECT_EQ(jobs.OrderFields.size(), 9);
  EXPECT_EQ(jobs.ActionFields.size(), 79);
  EXPECT_TRUE(jobs.ActionFieldContains(Field("number_of_sprayings")));
  // The same object asked through its FieldContains interface must give the answers of its own
  // lists: "forestOwnerName" is an order field, so the action list denies it here and the order
  // list confirms it below.
  const FieldContains& role = jobs;
  EXPECT_TRUE(role.ActionFieldContains(Field("forestowner_covers_cost_for_300_m_Boolean")));
  EXPECT_FALSE(role.ActionFieldContains(Field("forestOwnerName")));
  EXPECT_TRUE(jobs.OrderFieldContains(Field("forestOwnerName")));

  EXPECT_TRUE(config.Get("UMDoneWork")->DefaultEditing);
  EXPECT_FALSE(config.Get("UMFakturalinje")->DefaultEditing);
}

// The order is part of the contract, and the checks below rely on it by index: 1 is Plantelager, 2
// Skogkultur and 6 PlantingSeason. Inserting a table moves these indexes.
TEST(TableConfigs, ListPagesFirstThenExportsWithTheirFlags) {
  const ZedaVudavConfig config = Built(false);
  std::vector<std::string> features;
  for (const TableConfig& table : config.TableConfigs) features.push_back(table.AppFeature);
  EXPECT_THAT(features, ElementsAre("PlantelagerTelling", "Plantelager", "Skogkultur",
                                    "_Skogkultur_And_Sluttrapport_", "Egenkontroll", "Incident",
                                    "PlantingSeason"));

  const TableConfig& jobs = config.TableConfigs[2];
  EXPECT_EQ(jobs.DefaultSortField, "_modified_Date");
  // Stops the test on a wrong size, since the checks below index up to Fields[15], the last of 16.
  ASSERT_EQ(jobs.Fields.size(), 16);
  // The keys of flags that are not set are left out, except that of hiding.
  EXPECT_EQ(ToJsonValue(jobs.Fields[0]).value(),
            Json(R"({"name": "nickName", "title": "Kallenavn", "hideByDefault": true})"));
  EXPECT_EQ(ToJsonValue(jobs.Fields[2]).value(),
            Json(R"({"name": "_job_nr", "title": "Ordrenr", "hideByDefault": false,
                     "child": true})"));
  EXPECT_EQ(ToJsonValue(jobs.Fields[6]).value(),
            Json(R"({"name": "_verifiedSent_Date", "title": "Kontrakt", "hideByDefault": false,
                     "custom": true})"));
  EXPECT_EQ(jobs.Fields[15].Title, "Oppstart første tiltak");

  const TableConfig& season = config.TableConfigs[6];
  EXPECT_EQ(season.DefaultSortField, "");
  // The raw string needs its own delimiter: the title ends in a parenthesis followed by a quote,
  // which would close a plain R"( literal in the middle of the text.
  EXPECT_EQ(ToJsonValue(season.Fields[7]).value(),
            Json(R"json({"name": "area", "title": "Areal (daa)", "hideByDefault": false,
                         "summable": true, "decimalPlaces": 2})json"));
  const TableConfigField& count = config.TableConfigs[1].Fields[4];
  EXPECT_TRUE(count.Summable && count.Custom && !count.HideByDefault);
}

TEST(ApplicationConfig, ProductionUsesTheProductionServersAndSendsTheTokenToTheMapHosts) {
  const ScopedSettings settings([](Settings& s) {
    s.Servers.Auth = "https://auth.invalid";
    s.Servers.Sync = "https://sync.invalid";
    s.Maps.MapCacheHost = "";  // Not set: it gets no token.
  });
  const ZedaVudavConfig config = Built(false);
  // Reading through the JSON checks the key names as well as the values; the field ArcGisTokens,
  // for one, is written as "arcGisTokenUrl". The test for test builds reads the struct instead.
  const Value app = ToJsonValue(config.DevaDavConfig).value();
  EXPECT_EQ(app.Get("appName"), "Zedavudav");
  EXPECT_EQ(app.Get("authServer"), "https://auth.invalid");
  EXPECT_EQ(app.Get("prod"), true);
  EXPECT_EQ(app.Get("syncServer"), "https://sync.invalid");
  // Derived from the sync server with a fixed path added, so it follows the override above without
  // a setting of its own.
  EXPECT_EQ(app.Get("arcGisTokenUrl"), "https://sync.invalid/generateArcGisTokens");
  EXPECT_EQ(app.Get("prepMapTileCount"), 100.0);
  EXPECT_EQ(app.Get("featureFlags"), Json(R"(["disable_reload_jobs"])"));
  EXPECT_EQ(app.Get("syncIntervalSeconds"), 0.0);
  EXPECT_TRUE(app.Get("tabs").IsNull());
  // The whole map is compared, so an entry for the blank map cache host would fail here as an
  // extra key. The token is a placeholder kept literally in the config, and of the four hosts the
  // vector tile host alone also gets an Origin.
  EXPECT_EQ(app.Get("requestHeaders"), Json(R"({
      "tiles.ovra.invalid": {"Authorization": ["Bearer {{oqtoken}}"], "BearerSource": ["oq"]},
      "maps.ovra.invalid": {"Authorization": ["Bearer {{oqtoken}}"], "BearerSource": ["oq"]},
      "maps-test.ovra.invalid": {"Authorization": ["Bearer {{oqtoken}}"], "BearerSource": ["oq"]},
      "vectortiles.ovra.invalid": {"Authorization": ["Bearer {{oqtoken}}"], "BearerSource": ["oq"],
                                   "Origin": ["https://www.ovra.invalid"]}})"));
}

// Nothing is overridden here, so the expected hosts are those the settings hold by default.
TEST(ApplicationConfig, ATestBuildUsesTheTestServers) {
  const ZedaVudavConfig config = Built(true);
  const appdoc::Config& app = config.DevaDavConfig;
  EXPECT_FALSE(app.Prod);
  EXPECT_EQ(app.AuthServer, "https://auth-test.ovra.invalid");
  EXPECT_EQ(app.SyncServer, "https://sync-test.ovra.invalid");
  EXPECT_EQ(app.ArcGisTokens, "https://sync-test.ovra.invalid/generateArcGisTokens");
  // The headers may be absent, so their presence is asserted before they are read through the
  // arrow.
  ASSERT_TRUE(app.RequestHeaders);
  EXPECT_TRUE(app.RequestHeaders->contains("vectortiles-test.ovra.invalid"));
  EXPECT_FALSE(app.RequestHeaders->contains("vectortiles.ovra.invalid"));
  EXPECT_THAT(app.RequestHeaders->at("vectortiles-test.ovra.invalid").at("Origin"),
              ElementsAre("https://www.ovra.invalid"));
}

// Both settings are blank at once, yet each build names its own: the test build reports authTest,
// while production passes over that one and reports sync. The blank after "servers.sync" ends the
// name, so a longer setting name starting the same way would not match.
TEST(ApplicationConfig, FailsWithoutTheServersOfItsBuild) {
  const ScopedSettings settings([](Settings& s) {
    s.Servers.AuthTest = "";
    s.Servers.Sync = "";
  });
  EXPECT_THAT(zedaVudavConfig(true, "x"), FailsWith("servers.authTest"));
  EXPECT_THAT(zedaVudavConfig(false, "x"), FailsWith("servers.sync "));
}

// Seven customers have templates. In production one receiver is erased and one stranger added,
// which leaves 7 - 1 = 6 addresses, since numbers that belong to no customer are dropped. A test
// build gives all seven the same test address, including the customer without a receiver.
TEST(Reports, EachCustomerHasItsTemplatesAndReceiver) {
  const ScopedSettings settings([](Settings& s) {
    s.Mail.BillingReportReceivers.erase("100000011");                   // Tarnvald has none.
    s.Mail.BillingReportReceivers["999999999"] = "stranger@x.invalid";  // Not a customer.
  });
  const ZedaVudavConfig production = Built(false);
  EXPECT_EQ(production.EndReport.size(), 7);
  EXPECT_EQ(production.EndReport.at("100000010"),
            "https://config.invalid/rapporter/ulvmark/generic.html");
  // Both kinds of report use the same templates, so a change to one map without the other fails
  // here.
  EXPECT_EQ(production.BillingReport, production.EndReport);
  // ElementsAre compares in iteration order, so the pairs are listed by rising organisation
  // number. Two organisations may share one address.
  EXPECT_THAT(production.BillingReportReceiverEmail,
              ElementsAre(Pair("100000002", "fakturagrunnlag@collsrud.invalid"),
                          Pair("100000003", "fakturagrunnlag@kvistra.invalid"),
                          Pair("100000004", "skogkultur@grevholt.invalid"),
                          Pair("100000005", "skogkultur@grevholt.invalid"),
                          Pair("100000008", "fakturagrunnlag@dalbraten.invalid"),
                          Pair("100000010", "fakturagrunnlag@ulvmark.invalid")));

  const ZedaVudavConfig test = Built(true);
  // The folder comes from the customer and the file name from the build: generic.html in
  // production, generic-test.html here.
  EXPECT_EQ(test.EndReport.at("100000004"),
            "https://config.invalid/rapporter/grevholt/generic-test.html");
  EXPECT_EQ(test.BillingReportReceiverEmail.size(), 7);
  for (const auto& [org_num, receiver] : test.BillingReportReceiverEmail) {
    EXPECT_EQ(receiver, "rapporter-test@ovra.invalid") << org_num;
  }
}

// The address set here holds an ampersand and quotes on purpose. Inside the href attribute they
// must appear as &amp; and &quot;, or the quote would end the attribute early.
TEST(Reports, UlvmarkAloneHasAnInvoiceMailToForestOwners) {
  const ScopedSettings settings(
      [](Settings& s) { s.Documents.ForestFundService = "https://fund.invalid/?a=1&b=\"2\""; });
  const ZedaVudavConfig config = Built(false);
  // Asserted, because at() below throws for a key that is not in the map.
  ASSERT_THAT(config.SkogFondEmail, ElementsAre(Pair("100000010", ::testing::_)));
  const ZedaVudavConfigEmail& mail = config.SkogFondEmail.at("100000010");
  EXPECT_THAT(mail.To, IsEmpty());
  EXPECT_THAT(mail.CC, IsEmpty());
  EXPECT_THAT(mail.BCC, IsEmpty());
  EXPECT_EQ(mail.Prefix, "");
  EXPECT_EQ(mail.Subject, "Faktura fra Ulvmark");
  EXPECT_THAT(mail.Template, HasSubstr(R"(href="https://fund.invalid/?a=1&amp;b=&quot;2&quot;")"));
  EXPECT_THAT(mail.Template, HasSubstr(R"(href="https://www.landbruksdirektoratet.no")"));
  EXPECT_THAT(mail.Template, HasSubstr("Takk for at du valgte Ulvmark"));

  // Laid over the settings above, which stay in force. Without an organisation number there is no
  // key to file the mail under, so the map is empty rather than holding a blank key.
  const ScopedSettings unset([](Settings& s) { s.Organisations.Companies["ulvmark"].OrgNum = ""; });
  EXPECT_THAT(Built(false).SkogFondEmail, IsEmpty());
}

TEST(Config, ItsJsonHasTheKeysOfTheRecord) {
  const Value json = ToJsonValue(Built(false)).value();
  std::vector<std::string> keys;
  for (const auto& [key, unused] : json.AsMap()) keys.push_back(key);
  // The keys are listed in sorted order. They do not all follow the member names: SkogFondEmail is
  // written as "skogfondEmail".
  EXPECT_THAT(keys, ElementsAre("billingReport", "billingReportReceiverEmail", "devaDavConfig",
                                "editConfigs", "endReport", "skogfondEmail", "tableConfigs"));
  // Empty lists and an empty suffix are written out, while a defaultEditing that is false is left
  // out altogether, as entry 2 shows below.
  EXPECT_EQ(json.Get("editConfigs").AsList()[0],
            Json(R"({"appFeature": "Telling", "collectionSuffix": "", "orderFields": [],
                     "actionFields": [], "defaultEditing": true})"));
  EXPECT_EQ(json.Get("editConfigs").AsList()[3].Get("collectionSuffix"), "RAravadaded");
  EXPECT_EQ(json.Get("editConfigs").AsList()[2].Find("defaultEditing"), nullptr);
  EXPECT_EQ(json.Get("skogfondEmail").Get("100000010").Get("subject"), "Faktura fra Ulvmark");
}

// The filter is given a single configured collection and must still let through unrelated names
// and even an empty one, so the configured list must not narrow what is synced.
TEST(SyncFilter, SyncsEveryCollection) {
  pb::ConfigSyncCollection only;
  only.set_name("UMRAravadaded");
  orgconfig::ConfigSyncCollections collections;
  *collections.Add() = only;
  standin::MemoryCache store;
  const auto filter = zedaVudavSyncFilter(store, collections);
  ASSERT_NE(filter, nullptr);
  for (const std::string_view name : {"UMRAravadaded", "XXSomethingElse", "Q", ""}) {
    EXPECT_TRUE(filter->ColShouldBeSynced(name)) << name;
  }
}

}  // namespace
}  // namespace ovra::adminconfig
