/*
 * Tests the calculation with tables of collection, sub-type, area and expected count, first on the
 * built-in rule sets and then on rules parsed from JSON. After that it walks the company registry
 * to see that the kind of company picks the rule set, and it ends with the translation of
 * collection names. Many areas lie on a limit or just beside it, where a wrong comparison would
 * show.
 */
#include "devadav/controlcounts/rules.h"

#include <gtest/gtest.h>

#include <set>

#include "devadav/controlcounts/collections.h"
#include "org/companies/registry.h"
#include "schema/json/message_json.h"

namespace ovra::controlcounts {
namespace {

struct Case {
  std::string_view collection;
  std::string_view sub_type;
  double area;
  int64_t required;
};

void ExpectCounts(const pb::ConfigControlCountRules& rules, std::initializer_list<Case> cases) {
  for (const auto& [collection, sub_type, area, required] : cases) {
    EXPECT_EQ(Calculate(rules, collection, sub_type, area), required)
        << collection << " " << sub_type << " " << area;
  }
}

pb::ConfigControlCountRules RulesOf(std::string_view json) {
  return ParseJson<pb::ConfigControlCountRules>(json).value();
}

TEST(RulesTest, TheGroupCountsByJobType) {
  // An area of 0.8 is below the minimum of 1. At exactly 2 PlantingGeom moves on to its second
  // tier, and 15 is past both: 2 + trunc(1.5) = 3. SaaingGeom at 100 gives 1 + trunc(100 / 50) =
  // 3. GjodslingGeom has no rule and finds no defaults.
  ExpectCounts(DefaultElvkretsGroupRules(),
               {
                   {"ZZPPlantingGeom", "", 0.8, 0},
                   {"ZZPPlantingGeom", "", 1.5, 1},
                   {"ZZPPlantingGeom", "", 2, 2},
                   {"ZZPPlantingGeom", "", 15, 3},
                   {"ZZPSaaingGeom", "", 100, 3},
                   {"ZZPUngskogpleieGeom", "", 37, 10},
                   {"ZZPForhandsryddingGeom", "", 25, 7},
                   {"ZZPMarkberedningGeom", "MarkberedningMedSåing", 120, 3},
                   {"ZZPMarkberedningGeom", "Markberedning", 4, 1},
                   {"ZZPMarkberedningGeom", "Flekk", 12, 4},
                   {"ZZPGjodslingGeom", "", 40, 0},
               });
}

TEST(RulesTest, OtherCustomersCountByArea) {
  // 97.4 is just under the limit of 97.5 for 19, and 99.9 under the last limit of 100 for 20. In
  // MarkberedningGeom 10 is still under 10.000000001 and gets 4, while 10.5 falls in the next tier
  // with 6. 250 is scaled to 10 + 25 = 35.
  ExpectCounts(DefaultOtherCustomerRules(), {
                                                {"ZZPPlantingGeom", "", 0, 0},
                                                {"ZZPPlantingGeom", "", 15, 4},
                                                {"ZZPPlantingGeom", "", 22.5, 5},
                                                {"ZZPPlantingGeom", "", 97.4, 19},
                                                {"ZZPPlantingGeom", "", 99.9, 20},
                                                {"ZZPPlantingGeom", "", 104.9, 20},
                                                {"ZZPPlantingGeom", "", 105, 21},
                                                {"ZZPMarkberedningGeom", "", 4.9, 3},
                                                {"ZZPMarkberedningGeom", "", 10, 4},
                                                {"ZZPMarkberedningGeom", "", 10.5, 6},
                                                {"ZZPMarkberedningGeom", "", 32.5, 7},
                                                {"ZZPMarkberedningGeom", "", 250, 35},
                                            });
}

TEST(RulesTest, TheMostSpecificRuleDecidesAndFallsBackToTheDefaults) {
  // The first rule names neither suffix nor sub-type, so its 99 must not turn up. The tiers of the
  // second rule and the default tiers are in descending order and give the expected counts only
  // once sorted.
  const auto rules = RulesOf(R"({
      "jobTypeRules": [
        {"tiers": [{"maxArea": 99, "count": 99}]},
        {"collectionSuffix": "AGeom", "tiers": [{"maxArea": 9, "count": 2},
                                                {"maxArea": 3, "count": 1}]},
        {"collectionSuffix": "Geom", "scaling": {"baseCount": 50, "divisor": 0}},
        {"subType": "x", "tiers": [{"maxArea": 9, "count": 3}]},
        {"collectionSuffix": "AGeom", "subType": "x", "tiers": [{"maxArea": 9, "count": 4}]}],
      "defaultTiers": [{"maxArea": 20, "count": 6}, {"maxArea": 10, "count": 5}],
      "defaultScaling": {"baseCount": 7, "divisor": 10}})");
  // Sub-type "X" is not "x", so AGeom at 3 is left to the suffix rule, where 3 is past the first
  // limit. At 9 that rule has run out and the defaults give 5. BGeom at 15 lands on the "Geom"
  // rule, whose divisor of 0 gives no answer, so the defaults give 6. 29 is scaled to 7 +
  // trunc(2.9) = 9, and 1e300 is capped at the largest int64.
  ExpectCounts(rules, {
                          {"AGeom", "", 2, 1},
                          {"AGeom", "X", 3, 2},
                          {"BGeom", "x", 2, 3},
                          {"AGeom", "x", 2, 4},
                          {"AGeom", "", 9, 5},
                          {"BGeom", "", 15, 6},
                          {"Other", "", 29, 9},
                          {"Other", "", 1e300, INT64_MAX},
                      });
  // The minimum goes before the fixed count, and the fixed count before the scaling, which would
  // have given 300 for 300 decares.
  ExpectCounts(RulesOf(R"({"minArea": 2, "fixedCount": 5, "defaultScaling": {"divisor": 1}})"),
               {{"AGeom", "", 1.9, 0}, {"AGeom", "", 2, 5}, {"AGeom", "", 300, 5}});
}

TEST(RulesTest, TheKindOfCompanyChoosesTheBuiltInRules) {
  std::set<int64_t> answers;
  for (const auto& company : companies::CompanyRegistry().companies()) {
    const std::string stands = company.prefix() + "PPlantingGeom";
    // A prefix that resolves to another company says nothing about this one.
    if (companies::ByPrefix(stands) != &company) continue;
    // At 0.5 decares the three kinds differ: the fixed 3 of forest owners, 0 below the group's
    // minimum area of 1, and 4 from the first default tier.
    const int64_t expected = companies::HasFeature(&company, companypb::FOREST_OWNER)     ? 3
                             : companies::HasFeature(&company, companypb::GROUP_ELVKRETS) ? 0
                                                                                          : 4;
    EXPECT_EQ(NumCountsRequired(stands, "", 0.5), expected) << stands;
    answers.insert(expected);
  }
  // Makes sure that the registry held all three kinds; the loop alone would pass after seeing just
  // one.
  EXPECT_EQ(answers.size(), 3);
  EXPECT_EQ(NumCountsRequired("ZZPPlantingGeom", "", 0.5), 4);
}

TEST(CollectionsTest, OnlyJobTypesWithCountsHaveACountCollection) {
  EXPECT_EQ(countCollectionForSubCol("ZZPPlantingGeom"), "ZZPlantingTelling");
  EXPECT_EQ(countCollectionForSubCol("ZZPGrofterenskGeom"), "");
  EXPECT_EQ(subCollectionFromCountCollection("ZZPlantingTelling"), "ZZPPlantingGeom");
  EXPECT_EQ(subCollectionFromCountCollection("ZZGrofterenskTelling"), "");

  EXPECT_TRUE(RequiresStrictGpsForTelling("ZZPlantingTelling"));
  EXPECT_TRUE(RequiresStrictGpsForTelling("ZZPlantesalgTelling"));
  // Ending in Telling is not enough: end reports and field controls have more in front of the job
  // type, and Grofterensk has no counts.
  for (const char* name : {"ZZGrofterenskTelling", "ZZSluttrapportPlantingTelling",
                           "ZZPOvrakontrollPlantingTelling", "ZZPPlantingGeom", "Telling", ""}) {
    EXPECT_FALSE(RequiresStrictGpsForTelling(name)) << name;
  }
}

}  // namespace
}  // namespace ovra::controlcounts
