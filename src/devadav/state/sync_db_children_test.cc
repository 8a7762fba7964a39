/*
 * Checks SyncDbChildren against an app fixture whose collections are filled by hand. AddJobs and
 * AddJobOfAnneLise put in the jobs, and JobNumbers runs the child listing and reduces its rows to
 * job numbers, so that an expectation can name the parts a user sees. The cases go from enriched
 * keys and plain suffix listing to what contractor and owner see, how searches are read, and what
 * happens on a failed read or without a login.
 */
#include "devadav/state/sync_db_children.h"

#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::appstate {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStands;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Beside job 1001, one whose planting is the contractor's and whose sowing is somebody else's.
void AddJobs(fixture::App& app) {
  app.AddJob();
  // The two teams differ so that this one job tells the owner's view, 2001 and 2002, from the
  // contractor's, 2001 alone. Only planting has a status, which leaves sowing to show the missing
  // case.
  app.Put(kJobs, "job-2",
          {{"_job_nrs", "2001 (Planting), 2002 (Såing)"},
           {"forestOwnerName", "Åse Ødegård"},
           {"_UMPPlantingGeom_status", "ready"},
           {"_workTeamOrgNum", fixture::kContractorOrgNum},
           {"_workTeamOrgNumPL", fixture::kContractorOrgNum},
           {"_workTeamOrgNumSA", "100000001"}});
}

// Takes the value without checking for an error, so a test that expects a failure has to look at
// the Result itself.
std::vector<std::string> Column(const Result<Rows>& rows, std::string_view attribute) {
  std::vector<std::string> column;
  for (const Row& row : rows.value()) column.emplace_back(row->Attribute(attribute));
  return column;
}

std::vector<std::string> JobNumbers(
    const Snapshot& app, std::string_view search = "",
    const std::optional<appdoc::DataSourceValueFilter>& filter = std::nullopt) {
  return Column(
      SyncDbChildren(app).childAttributeMapForCollectionSuffix("RAravadaded", filter, search),
      "_job_nr");
}

TEST(SyncDbChildren, AJobsRowHasTheKeysOfItsPart) {
  fixture::App app;
  AddJobs(app);
  const SyncDbChildren children(app);
  ASSERT_OK_AND_ASSIGN(const Row planting,
                       children.attributeMapForParentFeature("job-2", kJobs, kStands));
  EXPECT_EQ(planting->Attribute("collection"), kJobs);
  EXPECT_EQ(planting->Attribute("subCollection"), kStands);
  EXPECT_EQ(planting->Attribute("status"), "ready");
  EXPECT_EQ(planting->geometry->GlobalId, "job-2");

  ASSERT_OK_AND_ASSIGN(const Row sowing,
                       children.attributeMapForParentFeature("job-2", kJobs, "UMPSaaingGeom"));
  EXPECT_EQ(sowing->Attribute("_job_nr"), "2002");
  // The job's plain key held the contractor's number; the one from "_workTeamOrgNumSA" has
  // replaced it.
  EXPECT_EQ(sowing->Attribute("_workTeamOrgNum"), "100000001");
  // The key is absent and not blank, because nothing is copied when the source is missing.
  EXPECT_FALSE(sowing->attributes.contains("status"));

  EXPECT_THAT(children.attributeMapForParentFeature("x", kJobs, kStands),
              FailsWith("feature missing for x in UMRAravadaded"));
  // The text differs from the one above: this fails in a step before the check for a missing
  // feature.
  EXPECT_THAT(children.attributeMapForParentFeature("x", "KVRAravadaded", kStands),
              FailsWith("not found"));
}

TEST(SyncDbChildren, ListsTheFeaturesOfEveryCollectionWithTheSuffix) {
  fixture::App app;
  app.AddJob();
  app.Put("UMPSaaingGeom", "stand-2", {{"_parentGlobalId", "job-2"}});
  const SyncDbChildren children(app);
  // The order can be fixed because rows follow the names of the collections and each of the two
  // holds one stand.
  EXPECT_THAT(Column(children.attributeMapForCollectionSuffix("Geom"), "_globalId"),
              ElementsAre("stand-1", "stand-2"));

  ASSERT_OK_AND_ASSIGN(
      const Rows rows,
      children.attributeMapForCollectionSuffix(
          "Geom", SyncDbChildren::IndexedValue{.attribute = "_parentGlobalId", .value = kJobId}));
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0]->collection, kStands);
  EXPECT_NE(rows[0]->geometry->Geometry(), nullptr);
  // Enrichment alone makes this key, so its absence shows that the row was left as stored.
  EXPECT_FALSE(rows[0]->attributes.contains("_job_nr"));
}

TEST(SyncDbChildren, AContractorGetsOnlyTheirOwnPartsOfAJob) {
  fixture::App app({.user = fixture::kContractor});
  AddJobs(app);
  // 2002 is left out though its job is listed: the team is checked for each part. The job added
  // last comes first.
  EXPECT_THAT(JobNumbers(app), ElementsAre("2001", "1001"));
}

TEST(SyncDbChildren, TheOwnerGetsEveryPartThatPassesSearchAndFilter) {
  fixture::App app;
  AddJobs(app);
  EXPECT_THAT(JobNumbers(app), UnorderedElementsAre("1001", "2001", "2002"));
  // Each comes down to job 1001: outer blanks are trimmed, the hyphen is dropped from a number,
  // and quotes and star become blanks in a name instead of reaching the full-text engine.
  for (const char* search : {"1001", " 1001 ", "10-01", "\"Per\" Skog*"}) {
    EXPECT_THAT(JobNumbers(app, search), ElementsAre("1001")) << search;
  }
  // "Øde" finds "Ødegård", so the beginning of a word is enough. The match is on the job, hence
  // both its parts.
  EXPECT_THAT(JobNumbers(app, "Åse Øde"), UnorderedElementsAre("2001", "2002"));
  // Neither is read as a number: "10 01" keeps its blank and "0" is not above 0. Both are tried as
  // names, which no owner here has.
  for (const char* search : {"10 01", "0"}) EXPECT_THAT(JobNumbers(app, search), IsEmpty());

  using Filter = appdoc::DataSourceValueFilter;
  // The filter sees the enriched "status", so planting passes while sowing of the same job does
  // not.
  EXPECT_THAT(JobNumbers(app, "", Filter{"status", TextList{"ready"}}), ElementsAre("2001"));
  EXPECT_THAT(JobNumbers(app, "", Filter{"status", TextList{""}}), ElementsAre("2002", "1001"));
  // A key without values matches nothing, unlike no filter at all.
  EXPECT_THAT(JobNumbers(app, "", Filter{.Key = "status"}), IsEmpty());
}

// Job 3001, of an owner whose name has a hyphen.
void AddJobOfAnneLise(fixture::App& app) {
  app.AddJob();
  app.Put(kJobs, "job-3",
          {{"_job_nrs", "3001 (Planting)"},
           {"forestOwnerName", "Anne-Lise Andersen"},
           {"_workTeamOrgNumPL", fixture::kContractorOrgNum}});
}

TEST(SyncDbChildren, AnOwnersNameIsFoundAsItIsWritten) {
  fixture::App app;
  AddJobOfAnneLise(app);
  // Words match in either order and regardless of case, but all of them must be found: "Anne-Per"
  // fails on its second word. "30-01" takes the number path as 3001.
  const std::pair<const char*, TextList> cases[] = {
      {"Anne-Lise", {"3001"}},
      {"anne-lise and", {"3001"}},
      {"Andersen, Anne", {"3001"}},
      {"30-01", {"3001"}},
      {"Anne-Per", {}},
  };
  for (const auto& [search, found] : cases) EXPECT_EQ(JobNumbers(app, search), found) << search;
}

// Typed in capitals, a name passes through words that the full-text engine reserves.
TEST(SyncDbChildren, ANameInCapitalsIsNoQuery) {
  fixture::App app;
  AddJobOfAnneLise(app);
  // In lower case these are plain words: "and" begins "Andersen", while no word of the name begins
  // with "or" or "not".
  const std::pair<const char*, TextList> cases[] = {
      {"AND", {"3001"}},
      {"ANNE AND", {"3001"}},
      {"ANNE OR", {}},
      {"NOT", {}},
  };
  for (const auto& [search, found] : cases) {
    const auto rows =
        SyncDbChildren(app).childAttributeMapForCollectionSuffix("RAravadaded", {}, search);
    // An empty answer is right for two of the cases, but only from a search that succeeded; an
    // error must not pass for it.
    ASSERT_OK(rows) << search;
    EXPECT_EQ(Column(rows, "_job_nr"), found) << search;
  }
}

TEST(SyncDbChildren, OneFailingCollectionFailsTheListButNoLoginDoesNot) {
  fixture::App app;
  app.AddJob();
  // Job 1001 lies in another collection that can still be read, yet the whole list has to fail.
  ASSERT_OK(app.Open("KVRAravadaded")->db().Close());
  EXPECT_THAT(SyncDbChildren(app).childAttributeMapForCollectionSuffix("RAravadaded", {}, ""),
              FailsWith("fetchFeaturesForCollection(collection KVRAravadaded) failed: "));

  app.env().clearLoggedInRuntimeState();
  EXPECT_THAT(JobNumbers(app), IsEmpty());
}

}  // namespace
}  // namespace ovra::appstate
