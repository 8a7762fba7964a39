/*
 * Checks the titles and the ordering of jobs-list rows in an app with two company prefixes, UM and
 * EH. The tests build rows by hand, put measures and planner lists into the app's collections, and
 * compare the titles or the order of the ids. Log text is captured where input is unreadable or
 * ambiguous, since such input is reported there and a result still comes back. Titles are kept
 * between calls, so the order of the steps matters in the title test.
 */
#include "devadav/jobslist/titles.h"

#include <gmock/gmock.h>

#include "base/language/language.h"
#include "base/text/strings.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::jobslist {
namespace {

using fixture::LogCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The sub-collection takes the company's two letters from the collection: "UMRAravadaded" gives
// "UMPMarkberedningGeom". Rows made here are thus soil-preparation measures whatever priority
// numbers they carry, and `more` cannot override the id, which is set last.
appstate::Row Job(std::string collection, std::string global_id, model::AttributeTexts more = {}) {
  appstate::ColAttrs row{.collection = std::move(collection), .attributes = std::move(more)};
  row.subCollection = row.collection.substr(0, 2) + "PMarkberedningGeom";
  row.attributes["_globalId"] = std::move(global_id);
  return std::make_shared<const appstate::ColAttrs>(std::move(row));
}

// A row without the attribute gives an empty string, just like a row whose id is empty.
std::vector<std::string> Ids(const appstate::Rows& rows) {
  std::vector<std::string> ids;
  for (const appstate::Row& row : rows) ids.emplace_back(row->Attribute("_globalId"));
  return ids;
}

TEST(JobTypeAlias, ByCollectionTypeOrWords) {
  const struct {
    const char* name;
    const char* language;
    const char* title;
  } kCases[] = {
      {"UMPPlantingGeom", "nb_NO", "Planting"},
      {"UMPMarkberedningGeom", "en", "Soil Scarification"},
      {"UMPMarkberedning", "nb_NO", "Markberedning"},   // Not a measure collection.
      {"Forhandsrydding", "nb_NO", "Forhåndsrydding"},  // A torso.
      {"Forhåndsrydding", "en", "Pre-clearing"},        // A form type.
      {"sproyting", "nb_NO", "Sprøyting"},              // One of the fourteen.
      {"toOrdHer", "nb_NO", "to ord her"},
      {"", "en", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(jobTypeAliasForCollection(c.name, c.language), c.title) << c.name;
  }
}

class TitlesTest : public ::testing::Test {
 protected:
  TitlesTest() {
    for (const char* stands : {"UMPMarkberedningGeom", "EHPMarkberedningGeom"}) {
      app.Open(stands, {{"_type"}});
    }
  }

  fixture::App app{{.prefixes = {"UM", "EH"}}};
};

TEST_F(TitlesTest, SubTypeOfTheMeasures) {
  // The measures of job-1 and job-2 carry the same "_type"; their titles below differ only through
  // the company prefix of the job's collection.
  app.Put("EHPMarkberedningGeom", "s1", {{"_parentGlobalId", "job-1"}, {"_type", "Markberedning"}});
  app.Put("UMPMarkberedningGeom", "s2", {{"_parentGlobalId", "job-2"}, {"_type", "Markberedning"}});
  // Stored in the reverse of their sorted order, so that taking the first one stored would not
  // pass for taking the smallest.
  app.Put("UMPMarkberedningGeom", "s3", {{"_parentGlobalId", "job-3"}, {"_type", "ukjentType"}});
  app.Put("UMPMarkberedningGeom", "s4", {{"_parentGlobalId", "job-3"}, {"_type", "toOrd"}});

  EXPECT_EQ(JobTypeWithSubType(app, *Job("EHRAravadaded", "job-1"), "x"),
            "Markberedning med lassbærer");
  EXPECT_EQ(JobTypeWithSubType(app, *Job("UMRAravadaded", "job-2"), "x"), "Markberedning");
  {
    const LogCapture log;
    // Of several, the smallest.
    EXPECT_EQ(JobTypeWithSubType(app, *Job("UMRAravadaded", "job-3"), "x"), "to ord");
    EXPECT_THAT(log.Text(), HasSubstr("JobTypeWithSubType got many: [toOrd ukjentType]"));
  }
  // No measure names job-4 as its parent, and the row after it has no id to look measures up by.
  EXPECT_EQ(JobTypeWithSubType(app, *Job("UMRAravadaded", "job-4"), "Ingen"), "Ingen");
  EXPECT_EQ(JobTypeWithSubType(app, *Job("UMRAravadaded", ""), "Ingen"), "Ingen");
  // A single letter does not lead to the EH measures, although job-1 has one there.
  EXPECT_EQ(JobTypeWithSubType(app, *Job("E", "job-1"), "x"), "x");

  // The title is kept until the caches are cleared, and is per language.
  app.Put("UMPMarkberedningGeom", "s2", {{"_parentGlobalId", "job-2"}, {"_type", "Planting"}});
  EXPECT_EQ(JobTypeWithSubType(app, *Job("UMRAravadaded", "job-2"), "x"), "Markberedning");
  // Nothing is kept for English yet, so the changed measure is read. "Planting" is the same word
  // in both languages.
  language::SetCurrent(language::kEnglish);
  EXPECT_EQ(JobTypeWithSubType(app, *Job("UMRAravadaded", "job-2"), "x"), "Planting");
  // Back to the first language, so that the last check shows the effect of the clearing and not of
  // another language's entry.
  language::SetCurrent(language::kNorwegian);
  app.env().jobsListCaches.clearJobsListCandidateCache();
  EXPECT_EQ(JobTypeWithSubType(app, *Job("UMRAravadaded", "job-2"), "x"), "Planting");
}

TEST_F(TitlesTest, PlannerListsComeFirst) {
  app.Open("UMSKOrgConfig");
  // Only the PL list can be read, and it still places these MB rows: a job that has no place under
  // its own type goes by the one it has.
  app.Put("UMSKOrgConfig", "c1",
          {{"_orderPrioPL", R"([{"globalId": "b"}, {"globalId": "a"}])"},
           {"_orderPrioMB", "not json"}});
  appstate::Rows rows = {Job("UMRAravadaded", "a"), Job("UMRAravadaded", ""),
                         Job("UMRAravadaded", "b"), Job("UMRAravadaded", "c"),
                         Job("UMRAravadaded", "d")};
  rows.push_back(std::make_shared<const appstate::ColAttrs>());  // No id at all: last.
  const LogCapture log;
  sortByPlannerPri(app, rows);
  EXPECT_THAT(Ids(rows), ElementsAre("b", "a", "", "c", "d", ""));
  // Two of the ids print as empty. The row from Job() does hold a "_globalId" attribute, so a
  // count of zero tells that the bare row is the last.
  EXPECT_EQ(rows.back()->attributes.size(), 0);
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to unmarshal prio not json: "));
}

// A job with two measures has a row for each, and each row takes its place from the list of its
// own measure's type.
TEST_F(TitlesTest, EachMeasureByTheListOfItsType) {
  app.Open("UMSKOrgConfig");
  app.Put("UMSKOrgConfig", "c1",
          {{"_orderPrioPL", R"([{"globalId": "x"}, {"globalId": "y"}])"},
           {"_orderPrioUP", R"([{"globalId": "y"}, {"globalId": "x"}])"}});
  const auto measure = [](std::string global_id, std::string sub_collection) {
    appstate::ColAttrs row{.collection = "UMRAravadaded",
                           .subCollection = std::move(sub_collection),
                           .attributes = {{"_globalId", std::move(global_id)}}};
    return std::make_shared<const appstate::ColAttrs>(std::move(row));
  };
  // By their own lists these rows stand second, second, first and first. The two firsts come out
  // in the order they went in, then the two seconds. A single list for both types would have put
  // the two rows of a job side by side.
  appstate::Rows rows = {measure("y", "UMPPlantingGeom"), measure("x", "UMPUngskogpleieGeom"),
                         measure("x", "UMPPlantingGeom"), measure("y", "UMPUngskogpleieGeom")};
  sortByPlannerPri(app, rows);
  std::vector<std::string> order;
  for (const appstate::Row& row : rows) {
    order.push_back(text::Concat({row->Attribute("_globalId"), " ", row->subCollection}));
  }
  EXPECT_THAT(order, ElementsAre("x UMPPlantingGeom", "y UMPUngskogpleieGeom", "y UMPPlantingGeom",
                                 "x UMPUngskogpleieGeom"));
}

// A team that works for two forest companies has the lists of each company's planner.
TEST_F(TitlesTest, TheListsOfEveryCompany) {
  app.Put("UMSKOrgConfig", "c1", {{"_orderPrioMB", R"([{"globalId": "u1"}])"}});
  app.Put("EHSKOrgConfig", "c1", {{"_orderPrioMB", R"([{"globalId": "e2"}, {"globalId": "e1"}])"}});
  // Places are counted within each company's list: e2 and u1 are both first and keep their input
  // order, e1 is second, and u2 is in no list.
  appstate::Rows rows = {Job("UMRAravadaded", "u2"), Job("EHRAravadaded", "e1"),
                         Job("EHRAravadaded", "e2"), Job("UMRAravadaded", "u1")};
  sortByPlannerPri(app, rows);
  EXPECT_THAT(Ids(rows), ElementsAre("e2", "u1", "e1", "u2"));
}

TEST_F(TitlesTest, WithoutListsTheJobsOwnNumbers) {
  app.Open("UMSKOrgConfig");
  // The configuration is open but holds no lists. The usable priorities are 3 and 5; a missing
  // number, text, a number beyond 64 bits and zero all count as none. By its PL number 1, "five"
  // would have come before "three".
  appstate::Rows rows = {
      Job("UMRAravadaded", "three", {{"orderPrioNumPL", "3"}}),
      Job("UMRAravadaded", "none"),
      Job("UMRAravadaded", "bad", {{"orderPrioNumPL", "x"}}),
      Job("UMRAravadaded", "huge", {{"orderPrioNumPL", "99999999999999999999"}}),
      Job("UMRAravadaded", "zero", {{"orderPrioNumMB", "0"}}),
      // A soil-preparation row goes by its own type's number, the one that its cell shows.
      Job("UMRAravadaded", "five", {{"orderPrioNumMB", "5"}, {"orderPrioNumPL", "1"}}),
  };
  const LogCapture log;
  sortByPlannerPri(app, rows);
  EXPECT_THAT(Ids(rows), ElementsAre("three", "five", "none", "bad", "huge", "zero"));
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to parse prio x: "));
}

// No collection is opened in this app, so the lookup of the configuration itself fails, unlike the
// open but empty one above. That costs only the lists: the numbers 2 and 1 still turn the rows
// round.
TEST(SortByPlannerPri, AnUnopenedConfigurationLeavesTheJobsOwnNumbers) {
  fixture::App app;
  appstate::Rows rows = {Job("UMRAravadaded", "b", {{"orderPrioNumPL", "2"}}),
                         Job("UMRAravadaded", "a", {{"orderPrioNumPL", "1"}})};
  const LogCapture log;
  sortByPlannerPri(app, rows);
  EXPECT_THAT(Ids(rows), ElementsAre("a", "b"));
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to get db for SkogkulturOrgConfig: "));
}

}  // namespace
}  // namespace ovra::jobslist
