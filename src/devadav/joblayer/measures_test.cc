/*
 * Checks how job numbers become a primary measure, collection names and label numbers, with tables
 * of input and expected text. The expectations depend on the registered job types and companies:
 * "Hogst" must name no type, UM must be the prefix of a company with the field app, and QQ must
 * not.
 */
#include "devadav/joblayer/measures.h"

#include <gmock/gmock.h>

#include "devadav/joblayer/labels.h"

namespace ovra::joblayer {
namespace {

// Only soil preparation has a team, 7, so the first two rows differ by ownership alone. The row
// with an empty organisation number shows that it does not match a missing team.
TEST(Measures, ThePrimaryOneDependsOnWhoLooks) {
  const ValueMap job = {{"_workTeamOrgNumPL", ""}, {"_workTeamOrgNumMB", "7"}};
  const struct {
    const char* job_nrs;
    const char* org_num;
    bool is_owner;
    const char* expected;
  } cases[] = {
      {"1 (Planting), 2 (Markberedning)", "7", true, "Planting"},
      {"1 (Planting), 2 (Markberedning)", "7", false, "Markberedning"},
      {"1 (Såing), 2 (Planting)", "", false, "Såing"},
      {"1 (Hogst), 2 (XXPSaaingGeom)", "8", true, "Såing"},
      {"1 (Planting), 2 (Hogst), 3 (Lass)", "8", false, "Hogst"},
      {"1 (), 2 (Planting), 3 (Hogst", "8", false, "Planting"},
      {"UMPPlantingGeom", "8", false, "Planting"},
      {"1234", "8", true, "1234"},
      {"", "8", true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(primaryJobTypeForUser(c.job_nrs, job, TextList{c.org_num}, c.is_owner), c.expected)
        << c.job_nrs;
  }
}

// "Hogst" is dropped as unknown and "Plantesalg" as plant sale. The rest keep the order in which
// they first appear.
TEST(Measures, EachCountsOnceAndPlantSaleNever) {
  EXPECT_THAT(subCollectionsFromJobNrs(
                  "UM", "1 (Såing), 2 (Plantesalg), 3 (Hogst), 4 (XXPSaaingGeom), 5 (Planting)"),
              testing::ElementsAre("UMPSaaingGeom", "UMPPlantingGeom"));
}

// Each text runs through jobNrsShort first, as in the rewriter. In "UMA1" no digit follows UM, so
// it counts as having no prefix.
TEST(Labels, ANumberHasAPrefixOnlyAmongSeveralCompanies) {
  const struct {
    const char* job_nrs;
    const char* alone;
    const char* among_several;
  } cases[] = {
      {" 12 (Planting), 13 (Såing)", "12", "XX12"},
      {"UM12", "12", "UM12"},
      {"UMA1", "UMA1", "XXUMA1"},
      {"QQ12", "QQ12", "XXQQ12"},
      {" , 13", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalizeJobNumberCompanyPrefix(jobNrsShort(c.job_nrs), "XX", false), c.alone);
    EXPECT_EQ(normalizeJobNumberCompanyPrefix(jobNrsShort(c.job_nrs), "XX", true), c.among_several);
  }
}

}  // namespace
}  // namespace ovra::joblayer
