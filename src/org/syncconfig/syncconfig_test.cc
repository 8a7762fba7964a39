#include <set>

#include "base/language/language.h"
#include "base/settings/settings.h"
#include "org/companies/registry.h"
#include "org/geomjobtypes/job_types.h"
#include "org/syncconfig/built_in.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::syncconfig {
namespace {

using orgconfig::GetCollection;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Texts = std::vector<std::string>;

template <class List>
Texts NamesOf(const List& collections) {
  Texts names;
  for (const auto& collection : collections) names.push_back(collection.name());
  return names;
}

std::string JsonOf(const BuiltSyncConfig& built, std::string_view name) {
  const auto* collection = GetCollection(built.collections, name);
  return collection ? *ToJson(*collection) : "missing";
}

TEST(AccessGrantTokens, SkipsBlankRepeatedAndMalformedNumbers) {
  const fixture::LogCapture log;
  EXPECT_THAT(AccessGrantTokens(Texts{" 123456789", "123456789", "", "12345"}, "contractor"),
              ElementsAre("org:123456789:contractor"));
  EXPECT_THAT(log.Lines(), ElementsAre(::testing::StartsWith("WARN Skipping _accessGrants")));
}

constexpr char kSmallConfig[] = R"({
  "orgNums": ["1", "2"], "accessGrants": ["g1", "g2"], "accessGrantsPrefixes": ["AB", "CDX", "A"],
  "collectionTemplates": [
    {"name": "Job", "attachmentsBucket": "job",
     "children": [{"collectionName": "Point", "referenceField": "r"}],
     "syncFilter": {
       "ors": [{"attributeName": "o", "operator": "x", "stringValue": "{{orgNum}}"},
               {"attributeName": "g", "stringValue": "{{accessGrants}}"},
               {"attributeName": "t", "stringValue": " {{orgNum}}"}],
       "ands": [{"attributeName": "o", "stringValue": "{{orgNum}}"},
                {"attributeName": "g", "stringValue": "{{accessGrants}}"}]}},
    {"name": "Point"}],
  "collections": [
    {"name": "ABFixed", "syncFilter": {"ors": [{"stringValue": "{{accessGrants}}"}]}},
    {"name": "CDXFixed", "syncFilter": {"ors": [{"stringValue": "{{accessGrants}}"}]}},
    {"name": "A", "syncFilter": {"ors": [{"stringValue": "{{accessGrants}}"}]}}]})";

TEST(Build, ExpandsTemplatesAndResolvesPlaceholders) {
  ASSERT_OK_AND_ASSIGN(auto config, ParseJson<SyncConfig>(kSmallConfig));
  const auto built = config.Build(Texts{"AB", "CD"});
  EXPECT_THAT(NamesOf(built.collections),
              ElementsAre("ABFixed", "CDXFixed", "A", "ABJob", "ABPoint", "CDJob", "CDPoint"));
  EXPECT_THAT(built.all_feature_access, IsEmpty());

  EXPECT_EQ(
      JsonOf(built, "ABJob"),
      R"({"attachmentsBucket":"abjob",)"
      R"("children":[{"collectionName":"ABPoint","referenceField":"r"}],"name":"ABJob",)"
      R"("syncFilter":{"ands":[{"attributeName":"o","stringValue":"{{orgNum}}"},)"
      R"({"attributeName":"g","operator":"anyOf","anyOfValues":["g1","g2"]}],)"
      R"("ors":[{"attributeName":"o","stringValue":"1"},{"attributeName":"o","stringValue":"2"},)"
      R"({"attributeName":"g","operator":"anyOf","anyOfValues":["g1","g2"]},)"
      R"({"attributeName":"t","stringValue":" {{orgNum}}"}]}})");
  EXPECT_EQ(JsonOf(built, "CDPoint"), R"({"name":"CDPoint","syncFilter":{}})");

  const std::pair<const char*, int> conditions[] = {
      {"ABFixed", 1}, {"CDXFixed", 0}, {"A", 0}, {"CDJob", 3}};
  for (const auto& [name, count] : conditions) {
    EXPECT_EQ(GetCollection(built.collections, name)->syncfilter().ors_size(), count) << name;
  }

  config.OrgNums.clear();
  config.AccessGrants.clear();
  EXPECT_EQ(GetCollection(config.Build(Texts{"AB"}).collections, "ABJob")->syncfilter().ors_size(),
            1);
}

TEST(Build, AllFeatureAccessReplacesCollectionsAndStopsPushes) {
  ASSERT_OK_AND_ASSIGN(auto config, ParseJson<SyncConfig>(kSmallConfig));
  config.OrganizationsWithAccessToAllFeatures = {
      {.OrgNum = "2", .Collections = {"ABFixed"}, .DisablePushCollections = {"ABJob"}},
      {.OrgNum = "3", .Collections = {"A"}},
      {.OrgNum = "1", .Collections = {"ABPoint", "XYOther"}}};
  const auto built = config.Build(Texts{"AB"});
  EXPECT_THAT(NamesOf(built.collections),
              ElementsAre("CDXFixed", "A", "ABJob", "ABPoint", "XYOther", "ABFixed"));
  EXPECT_EQ(JsonOf(built, "ABFixed"),
            R"({"disablePush":true,"name":"ABFixed","syncFilter":{"syncEverything":true}})");
  EXPECT_TRUE(GetCollection(built.collections, "ABJob")->disablepush());
  EXPECT_EQ(GetCollection(built.collections, "ABJob")->syncfilter().ors_size(), 4);
  ASSERT_EQ(built.all_feature_access.size(), 2);
  EXPECT_EQ(built.all_feature_access[0].OrgNum, "1");
}

// What holds for every built-in table: no name twice, no child missing, and test buckets apart.
void ExpectSound(const BuiltSyncConfig& built, bool is_test) {
  std::set<std::string> seen;
  for (const auto& collection : built.collections) {
    SCOPED_TRACE(collection.name());
    EXPECT_TRUE(seen.insert(collection.name()).second);
    const std::string& bucket = collection.attachmentsbucket();
    EXPECT_EQ(bucket.ends_with("-test"), is_test && !bucket.empty());
    for (const auto& child : collection.children()) {
      EXPECT_NE(GetCollection(built.collections, child.collectionname()), nullptr);
    }
  }
}

TEST(AdminTable, FollowsPlantSaleForestFundAndTimberTrade) {
  const struct {
    const companies::Company& company;
    bool is_test, switched_on;
    bool plant_sale, forest_fund;
    const char* register_name;
  } cases[] = {
      {companies::Ulvmark(), false, true, true, true, "UMRegister"},
      {companies::Ulvmark(), false, false, true, false, "UMRegister"},
      {companies::Grevholt(), true, false, false, true, "UMRegister"},
      {companies::Tarnvald(), true, true, true, false, "UMRegister"},
      {companies::EstateE(), false, true, false, false, "OQRegister"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.company.name());
    const std::string& prefix = c.company.prefix();
    const ServerFeatureAccess access = {{c.company.orgnum(), {{"Skogfond", c.switched_on}}}};
    ASSERT_OK_AND_ASSIGN(const auto config, HardCodedSyncConfig("Zedavudav", c.is_test,
                                                                Texts{c.company.orgnum()}, access));
    EXPECT_EQ(config.IsBeta, c.is_test);
    EXPECT_EQ(config.CollectionTemplates.size(), c.plant_sale ? 46 : 45);
    EXPECT_EQ(config.CollectionTemplates[0].children_size(), (c.plant_sale ? 14 : 13) + 3);
    EXPECT_EQ(config.Collections.size(), c.forest_fund ? 11 : 2);
    EXPECT_EQ(config.Collections[0].name(), c.register_name);
    EXPECT_EQ(config.Collections[0].initialdump().empty(), &c.company == &companies::EstateE());

    const auto built = config.Build(Texts{prefix});
    ExpectSound(built, c.is_test);
    EXPECT_THAT(built.all_feature_access, IsEmpty());
    EXPECT_EQ(GetCollection(built.collections, prefix + "PPlantesalgGeom") != nullptr,
              c.plant_sale);
    EXPECT_EQ(GetCollection(built.collections, prefix + "SkogfondSaaing") != nullptr,
              c.forest_fund);
    EXPECT_EQ(
        GetCollection(built.collections, "OQPJobAssignment")->syncfilter().ors(0).stringvalue(),
        c.company.orgnum());
  }
}

TEST(AdminTable, IsForTheFirstOrganisationThatMayUseIt) {
  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(
      const auto config,
      HardCodedSyncConfig("Zedavudav", false, Texts{"100000007", "100000010", "100000006", "9"}));
  EXPECT_THAT(config.OrgNums, ElementsAre("100000010"));
  EXPECT_EQ(log.Text(),
            "WARN Org 100000007 not valid for Zedavudav\n"
            "WARN Only allowing one org for Zedavudav, skipping 100000006\n");
  EXPECT_THAT(HardCodedSyncConfig("Zedavudav", false, Texts{"100000007"}),
              FailsWith("user does not have access to an organization"));
}

TEST(AdminTable, HasNoForestFundWithoutAPrefix) {
  const ScopedSettings settings(
      [](Settings& s) { s.Organisations.Companies["kvistra"].Prefix = ""; });
  const fixture::LogCapture log;
  EXPECT_EQ(HardCodedSyncConfig("Zedavudav", true, Texts{"100000003"})->Collections.size(), 2);
  EXPECT_EQ(log.Lines(), Texts(9, "ERROR Org prefix missing for org num 100000003"));
  for (const auto& entry : companyOwnerSluttrapportAccessConfigs())
    EXPECT_NE(entry.OrgNum, "100000003");
}

TEST(FieldTable, SyncsWhatTheTeamIsAssigned) {
  ASSERT_OK_AND_ASSIGN(auto config, HardCodedSyncConfig("zedavudav", true, Texts{"123456789"}));
  EXPECT_EQ(config.CollectionTemplates.size(), 38 + 5);
  EXPECT_THAT(NamesOf(config.Collections),
              ElementsAre("EHStand", "EVStand", "EHInventoryPlace", "EHInventoryProduct",
                          "EHInventoryTransaction"));
  config.AccessGrants = {"grant"};
  config.AccessGrantsPrefixes = {"FV"};
  const auto built = config.Build(Texts{"UM", "FV"});
  ExpectSound(built, true);

  const auto& job = *GetCollection(built.collections, "UMRAravadaded");
  ASSERT_EQ(job.syncfilter().ors_size(), 13);
  EXPECT_EQ(*ToJson(job.syncfilter().ors(12)),
            R"({"attributeName":"_workTeamOrgNumUP","stringValue":"123456789"})");
  EXPECT_EQ(GetCollection(built.collections, "FVRAravadaded")->syncfilter().ors_size(), 14);
  for (const auto& type : geomjobtypes::AllJobTypes()) {
    const auto* geometry = GetCollection(built.collections, type.ColName("UM"));
    ASSERT_EQ(geometry == nullptr, type.IsDisabledForVozuVarora());
    if (geometry == nullptr) continue;
    EXPECT_EQ(geometry->alias(), type.AliasNO);
    EXPECT_THAT(geometry->indexfields(),
                ElementsAre("_parentGlobalId", type.WorkTeamOrgNumField()));
  }
  EXPECT_EQ(JsonOf(built, "UMSaaingTelling"),
            R"({"alias":"Control count Seeding","attachmentsBucket":"umsaaingtelling-test",)"
            R"("indexFields":["_parentGlobalId","_workTeamOrgNum"],"name":"UMSaaingTelling",)"
            R"("syncFilter":{"useParentGlobalId":true,)"
            R"("ors":[{"attributeName":"_visibilityMode","stringValue":"always"}]}})");

  language::SetCurrent("no");
  EXPECT_EQ(HardCodedSyncConfig("Vozuvarora", false, {})->CollectionTemplates.back().alias(),
            "Kontrolltelling Ungskogpleie");
}

TEST(FieldTable, OwnersSeeWholeCollections) {
  const auto build = [](const std::string& org_num) {
    return HardCodedSyncConfig("Vozuvarora", false, Texts{org_num})->Build(Texts{"UM", "HV"});
  };
  const auto company = build(companies::Ulvmark().orgnum());
  ASSERT_EQ(company.all_feature_access.size(), 1);
  EXPECT_TRUE(company.all_feature_access[0].SyncOnly);
  EXPECT_TRUE(GetCollection(company.collections, "UMSluttrapport")->syncfilter().synceverything());
  EXPECT_TRUE(GetCollection(company.collections, "UMDoneWork")->disablepush());
  EXPECT_FALSE(GetCollection(company.collections, "HVDoneWork")->disablepush());

  EXPECT_THAT(build("").all_feature_access, IsEmpty());
  const ScopedSettings settings(
      [](Settings& s) { s.Organisations.BuiltInForestOwnerOrgId = "owner"; });
  const auto owner = build("owner");
  ExpectSound(owner, false);
  EXPECT_TRUE(GetCollection(owner.collections, "HWPTommerdrift")->syncfilter().synceverything());
}

}  // namespace
}  // namespace ovra::syncconfig
