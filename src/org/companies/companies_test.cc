/*
 * Checks the registry's rows and look-ups, the helpers for single companies and lists, and the
 * form type mappings. Expected organisation numbers come from the settings in force, while the
 * features are built in. One case changes the settings and so reads a second registry, built on
 * its first look-up. Positions and list orders asserted here follow the order of the built-in
 * rows.
 */
#include <gmock/gmock.h>

#include "base/settings/settings.h"
#include "base/text/lists.h"
#include "org/companies/form_types.h"
#include "org/companies/registry.h"
#include "testing/check/log_capture.h"

namespace ovra::companies {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using enum companypb::CompanyFeature;

constexpr char kStranger[] = "999999999";

TEST(Registry, EveryRowHasItsOwnNumberAndPrefix) {
  const fixture::LogCapture log;
  const Companies& all = CompanyRegistry();
  EXPECT_EQ(log.Text(), "");
  ASSERT_EQ(all.companies_size(), 26);
  EXPECT_EQ(text::Unique(Prefixes(all)).size(), 26);
  for (int i = 0; i < all.companies_size(); ++i) {
    const Company& row = all.companies(i);
    EXPECT_EQ(ByOrgNum(row.orgnum()), &row);
    EXPECT_EQ(OrgNumForPrefix(row.prefix() + "Stand"), row.orgnum());
    // Position 13 is operator and 21 is tjodlund. A row inserted before them shifts both, and the
    // numbers expected below as well.
    EXPECT_EQ(MissingIdentityFields(row).empty(), i != 13 && i != 21) << i;
    EXPECT_EQ(row.reportfolder().empty(), i == 13) << i;
    if (row.orgnum().starts_with("NO")) continue;
    EXPECT_EQ(row.orgnum(), std::to_string(100000000 + i));
  }
  EXPECT_THAT(MissingIdentityFields(Tjodlund()), ElementsAre("LogoUrl", "PrintedName"));
  EXPECT_THAT(Elvheim().excludefiles(), ElementsAre("EHPCustomer"));
}

TEST(Registry, Predicates) {
  EXPECT_EQ(ConfigFileForOrgNum(kStranger), "default");
  // Operator is listed but has no configuration name, so the answer is empty and not "default".
  EXPECT_EQ(ConfigFileForOrgNum("100000013"), "");
  EXPECT_EQ(ConfigFileForOrgNum("no100000014en"), "demoentreprenor");
  EXPECT_EQ(PrefixForOrgNum("no100000014en"), "");

  EXPECT_TRUE(HasVsys(kStranger));
  EXPECT_TRUE(HasVsys(Ulvmark().orgnum()));
  // An unlisted number would give true, so false shows that the row was found and lacks HAS_VSYS.
  EXPECT_FALSE(HasVsys("NO100000015SE"));
  EXPECT_TRUE(HasStandData("100000018"));
  EXPECT_FALSE(HasStandFata("100000018"));
  EXPECT_TRUE(HasStandFata(EstateC().orgnum()));

  const Strings given = {"100000010", "100000007", "100000006", kStranger, "100000010"};
  // 100000007 is elvskar, which lacks ZEDAVUDAV. The others come in registry order, 6 before 10,
  // and the repeated number stays twice.
  EXPECT_THAT(FilterZedaVudavOrgNums(given), ElementsAre("100000006", "100000010", "100000010"));
  EXPECT_THAT(Prefixes(FilterByFeature(CompanyRegistry(), GROUP_TJODLA)),
              ElementsAre("EH", "EV", "TL"));
  EXPECT_THAT(WithoutFeature(CompanyRegistry(), OVRALOGG), ElementsAre("100000013"));

  EXPECT_TRUE(IsElvkretsGroupCol("EVStand"));
  // TL is in GROUP_TJODLA but not in GROUP_ELVKRETS; "E" and "" are too short to equal a prefix.
  for (const char* name : {"TLEgenkontroll", "E", ""}) EXPECT_FALSE(IsElvkretsGroupCol(name));
}

TEST(Registry, FollowsTheSettings) {
  const Company& before = Ulvmark();
  const ScopedSettings settings([](Settings& s) {
    auto& rows = s.Organisations.Companies;
    rows["ulvmark"] = {.OrgNum = "123456789", .Prefix = "XX", .Name = "U"};
    rows["kvistra"] = {};
    rows["ulvmrak"] = {};
  });
  // Capture has to start before the next look-up, because that one builds the new registry and
  // logs the warning.
  const fixture::LogCapture log;
  // The built-in prefix UM wins over XX from the settings.
  EXPECT_EQ(PrefixForOrgNum("123456789"), "UM");
  EXPECT_EQ(log.Text(), "WARN Ignoring unknown setting organisations.companies.ulvmrak\n");
  // The earlier reference still reads the old number: a change of settings adds a registry and
  // leaves the old one as it was.
  EXPECT_EQ(before.orgnum(), "100000010");

  // Kvistra now has neither number nor prefix, though it keeps ZEDAVUDAV. Without the checks for
  // empty input, these three look-ups would find it.
  EXPECT_EQ(ByOrgNum(""), nullptr);
  EXPECT_EQ(ByPrefix(""), nullptr);
  EXPECT_FALSE(HasZedaVudav(""));

  ValueMap fields = ContractJsonForOrgNum("123456789");
  EXPECT_EQ(fields["configName"], Value("ulvmark"));
  // Features are written as numbers, and PLANNER comes first in ulvmark's list.
  EXPECT_EQ(fields["features"].AsList().front(), Value(1.0));
  EXPECT_FALSE(fields.contains("address"));
  EXPECT_THAT(ContractJsonForOrgNum(kStranger), IsEmpty());
}

TEST(Company, SmsSenderName) {
  // The first name becomes "ArdalSkogTre", 12 characters, and loses its last. In the second, é has
  // no replacement and is dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"Årdal Skog & Tre", "ArdalSkogTr"}, {"Æsøy é 2", "Aesoy2"}, {" -.", ""}};
  for (const auto& [name, sender] : cases) {
    Company company;
    company.set_name(name);
    EXPECT_EQ(SMSSenderName(&company), sender);
  }
  EXPECT_EQ(SMSSenderName(nullptr), "");
}

TEST(Strings, SetOperations) {
  EXPECT_THAT((Strings{"a", "b", "a"}.Union({"b", "c"})), ElementsAre("a", "b", "c"));
  EXPECT_THAT((Strings{"a", "b"}.Intersection({"b", "b", "c"})), ElementsAre("b"));
}

TEST(FormTypes, BuiltInAndDerived) {
  using M = FormTypeMapping;
  EXPECT_THAT(
      FormTypeMappings(&Tjodlund()),
      ElementsAre(
          M{"harvester-pre-production", "PRE_HARVESTER_CHECK", "TLPreHarvesterCheck"},
          M{"harvester-post-production", "EgenkontrollShared", "TLEgenkontroll"},
          M{"forwarder-post-production", "EgenkontrollShared", "TLEgenkontroll"},
          M{"remaining-tasks", "REMAINING_TASKS", "TLRemainingTask"},
          M{"operating-cost-estimate", "OPERATING_COST_ESTIMATE", "TLOperatingCostEstimate"}));
  // Elvskar is in GROUP_TJODLA without POST_HARVESTER_CHECK, which selects WorkReport.
  EXPECT_EQ(CollectionForAPIFormType(&Elvskar(), "forwarder-post-production"), "EVWorkReport");
  EXPECT_EQ(CollectionForAPIFormType(&Ulvmark(), "incident"), "UMIncident");
  EXPECT_EQ(CollectionForAPIFormType(&Ulvmark(), "Incident"), "");
  EXPECT_THAT(FormTypeMappings(&Kvistra()), IsEmpty());
  EXPECT_THAT(FormTypeMappings(nullptr), IsEmpty());

  Company other;
  other.set_prefix("ZZ");
  other.add_features(POST_HARVESTER_CHECK);
  // Outside the group, the same feature gives harvester and forwarder a collection each.
  EXPECT_EQ(CollectionForAPIFormType(&other, "forwarder-post-production"), "ZZEgenkontrollLass");
}

}  // namespace
}  // namespace ovra::companies
