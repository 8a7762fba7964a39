/*
 * Drives the list pages through a whole fixture app: a test stores or pulls records, asks for a
 * table, and checks its rows, cells, kept tables or encoded bytes. The fixture begins with two
 * jobs that show as three rows, and many of the expected orders and counts rest on that. Two kept
 * tables are told apart: the full jobs table, which changes of the jobs or their measures drop,
 * and the last table, which is the one the user's page shows. The search index is rebuilt in the
 * background, so a test waits for the build before it judges what a search finds.
 */
#include "zedavudav/lists/list_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include "base/oqtime/zone.h"
#include "base/task/task.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/check/log_capture.h"
#include "testing/jobs_app/jobs_app.h"
#include "zedavudav/tables/cells.h"
#include "zedavudav/tables/response.h"

namespace ovra::lists {
namespace {

using fixture::kJobs;
using fixture::kStands;
using fixture::RowIds;
using tables::Children;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Each row's bytes by "GLOBAL_ID/SUB_COLLECTION".
std::map<std::string, std::string> RowsById(const svc::TableResponse& response) {
  // A map forgets the order of the rows, so two responses compare equal when the same rows hold
  // the same bytes. Of two rows with one key the later would replace the earlier.
  std::map<std::string, std::string> rows;
  for (const svc::TableRow& row : response.rows()) {
    rows[row.jobid().globalid() + "/" + row.jobid().subcollection()] = row.SerializeAsString();
  }
  return rows;
}

// Takes only the text that each cell shows, in column order, so that a whole row can be compared
// at once. Colours, icons and number contents need checks of their own.
std::vector<std::string> Texts(const svc::TableRow& row) {
  std::vector<std::string> texts;
  for (const svc::TableCell& cell : row.cells()) texts.push_back(cell.pretty());
  return texts;
}

// Gives each test an app of its own with two jobs: job-1 has a planting and a clearing, job-2 a
// planting, which makes three rows. job-2 was changed last and so comes first.
class ListPagesTest : public ::testing::Test {
 protected:
  ListPagesTest() { app.AddTwoJobs(); }

  // Without arguments this asks for the whole list, since an empty text and a time of 0 narrow
  // nothing. A failed request ends in value(), so tests that expect a failure call the pages
  // directly.
  svc::TableResponse Jobs(const std::string& query = "", double since = 0) {
    svc::TableRequest request;
    request.set_searchquery(query);
    request.set_sinceunixseconds(since);
    return app.pages().GetTable(app, request).value();
  }

  // An index that has not begun to build is not building either, so this returns at once if no
  // request has started a build. The assertion leaves only this helper when it fails, not the test
  // that called it.
  void AwaitIndex() {
    ASSERT_TRUE(
        Eventually([&] { return !app.pages().GetVozuVaroraJobSearchIndexStatus().building(); }));
  }

  // The first search starts the rebuild.
  std::vector<std::string> FoundAfterRebuild(const std::string& query) {
    // The first wait lets a build that is already under way end, so that it is not taken for the
    // one that the search starts. The rows of that first search may come from the old index and
    // are thrown away; only the second search counts.
    AwaitIndex();
    Jobs(query);
    AwaitIndex();
    return RowIds(Jobs(query));
  }

  // The app must be declared before the store, which is a reference into the app's pages and is
  // bound when the fixture is made.
  fixture::JobsApp app;
  tables::TableStore& store = app.pages().tables();
};

TEST_F(ListPagesTest, ShowsARowForEachMeasureWithTheNewestJobFirst) {
  // This report's id joins the job's id and the measure's collection, and its status shows in that
  // measure's row alone.
  app.Pull("UMSluttrapport", "job-1_UMPPlantingGeom", {{"workStatus", "Completed"}});
  app.Pull("UMRegistreringerPunkt", "point-1", {{"_parentGlobalId", "job-2"}});
  // A measure whose job does not exist gives no row, and neither does the registered point above:
  // the two jobs still make three rows.
  app.Pull(kStands, "orphan", {{"_parentGlobalId", "gone"}});
  // A search text of nothing but a space counts as no search, so all three rows come.
  const svc::TableResponse table = Jobs(" ");
  ASSERT_THAT(RowIds(table), ElementsAre("job-2/UMPPlantingGeom", "job-1/UMPPlantingGeom",
                                         "job-1/UMPUngskogpleieGeom"));
  EXPECT_TRUE(table.has_searchindexstatus());

  const svc::TableRow& planting = table.rows(1);
  EXPECT_THAT(Texts(planting),
              ElementsAre("", "Bjørn Sæther", "1001", "Bestilt", "", "Planting", "Signert",
                          ::testing::_, "2023-11-14", "Halv pris", "Completed", "Kari", "",
                          "Askdal Skogsdrift (100000000)", "", "Høsten 2024"));
  EXPECT_EQ(planting.cells(3).statecolor(), svc::TableCell::YELLOW);
  EXPECT_EQ(planting.cells(5).icon(), svc::PLANTING);
  // The extent is wider than the geometry: the ring's first corner has x 300,000 and the extent
  // begins 200 before it.
  EXPECT_EQ(planting.extent().minx(), 299'800);
  EXPECT_EQ(planting.extent().maxy(), 6'700'300);
  EXPECT_TRUE(planting.anygeometriesjson().starts_with(R"([{"rings":[[[300000,)"));

  const svc::TableRow& clearing = table.rows(2);
  EXPECT_EQ(clearing.cells(3).statecolor(), svc::TableCell::GREEN);
  // Without a geometry to show, the text is the JSON word null rather than empty, and the row can
  // still have an extent.
  EXPECT_EQ(clearing.anygeometriesjson(), "null");
  EXPECT_TRUE(clearing.has_extent());
  EXPECT_EQ(table.rows(0).cells(6).pretty(), "Ikke sendt");
  EXPECT_EQ(table.rows(0).cells(15).pretty(), "");  // That spring has begun.
  // The button's value points at the column it filters by, counted from 0: cell 10 is the one that
  // reads "Completed" above. It has to follow the column when the configured columns change.
  EXPECT_EQ(table.filterbuttons(0).filtervalues(1).tablecellindex(), 10);
}

TEST_F(ListPagesTest, NarrowsByTimeOrBySearchText) {
  // The time is 9 March 2024. job-2 was changed after it and job-1 before it, which other tests
  // rely on as well.
  EXPECT_THAT(RowIds(Jobs("", 1'710'000'000)), ElementsAre("job-2/UMPPlantingGeom"));
  // With both a text and a time the text decides: 2e9 lies in 2033, so the time alone would leave
  // no row. Case is ignored for letters such as å too.
  EXPECT_THAT(RowIds(Jobs("åSE", 2e9)), ElementsAre("job-2/UMPPlantingGeom"));
  // The parts between the & signs must all be found, but in the job as a whole and not in one row.
  // Only one of the job's measures is a clearing, yet both its rows come.
  EXPECT_EQ(Jobs("BJØRN & SÆTHER & ungskogpleiegeom").rows_size(), 2);
  const svc::TableResponse none = Jobs("gran");
  EXPECT_THAT(none.rows(), IsEmpty());
  // A search without a hit still gives the full set of columns, so that the page can draw an empty
  // table.
  EXPECT_EQ(none.headers_size(), 16);
  EXPECT_TRUE(none.searchindexstatus().ready());
}

// The table shows every job, whether or not its record says when it was last changed, and so the
// search looks through every job.
TEST_F(ListPagesTest, AJobWithoutADateOfChangeIsFoundAsTheTableShowsIt) {
  // The record has no _modified_Date, so an index that took only jobs changed after some time
  // would miss it.
  app.Pull(kJobs, "job-3", {{"forestOwnerName", "Ola Nordmann"}});
  app.Pull(kStands, "stand-4", {{"_parentGlobalId", "job-3"}, {"_type", "Planting"}});
  EXPECT_THAT(RowIds(Jobs()), ::testing::Contains("job-3/UMPPlantingGeom"));
  EXPECT_THAT(FoundAfterRebuild("nordmann"), ElementsAre("job-3/UMPPlantingGeom"));
}

// What the user typed is most often a forest owner's name, and the log goes to support.
TEST_F(ListPagesTest, TheSearchTextIsLoggedByItsSizeAlone) {
  // The index is built before the log is captured, so that the search below is answered from it
  // and its line with the number of hits is written.
  AwaitIndex();
  const fixture::LogCapture log;
  EXPECT_EQ(Jobs("Bjørn", 1'710'000'000).rows_size(), 2);
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("Bjørn")));
  // The size is counted in characters and not in bytes: the ø takes two bytes in UTF-8, yet the
  // count is 5. The angle brackets are escaped because this line holds JSON; the plain line below
  // has them as they are.
  EXPECT_TRUE(log.Holds(
      R"(DEBUG GetTable {"sinceUnixSeconds":1710000000,"searchQuery":"\u003c5 characters\u003e"})"))
      << log.Text();
  // The log counts jobs and the table counts measures: one job is found, and its two measures make
  // the two rows expected above.
  EXPECT_TRUE(log.Holds("DEBUG GetTable search <5 characters> gave 1 rows")) << log.Text();
}

TEST_F(ListPagesTest, AChangeOfAJobAChildOrAnEndReportReachesTheTableAndTheSearch) {
  // Fills the cached jobs first, so that the new name can show only if the pull has dropped them.
  Jobs();
  // The new date, in July 2024, keeps job-2 the newest, so that it stays in row 0 for the checks
  // that follow.
  app.Pull(kJobs, "job-2", {{"forestOwnerName", "Øystein"}, {"_modified_Date", 1.72e9}});
  EXPECT_EQ(Jobs().rows(0).cells(1).pretty(), "Øystein");
  EXPECT_THAT(FoundAfterRebuild("øystein"), ElementsAre("job-2/UMPPlantingGeom"));

  // The job number in cell 2 comes from the measure, so a change of a child alone must also drop
  // the cached jobs and mark the index.
  app.Pull(kStands, "stand-3", {{"_parentGlobalId", "job-2"}, {"_job_nr", "7777"}});
  EXPECT_EQ(Jobs().rows(0).cells(2).pretty(), "7777");
  EXPECT_THAT(FoundAfterRebuild("7777"), ElementsAre("job-2/UMPPlantingGeom"));

  app.Pull("UMSluttrapport", "job-2_UMPPlantingGeom", {{"workStatus", "Started"}});
  EXPECT_THAT(FoundAfterRebuild("started"), ElementsAre("job-2/UMPPlantingGeom"));

  // A deleted measure no longer says whose it was.
  app.servers().sync().Delete(fixture::kClearings, "stand-2");
  // The deletion is made at the server and reaches the app only with this sync. Its news carries
  // the id of the measure but not of its job, so the job cannot be found from it.
  ASSERT_OK(app.Open(fixture::kClearings)->TriggerSync({}));
  EXPECT_THAT(RowIds(Jobs()), ElementsAre("job-2/UMPPlantingGeom", "job-1/UMPPlantingGeom"));
  EXPECT_THAT(FoundAfterRebuild("ungskogpleie"), IsEmpty());
}

TEST_F(ListPagesTest, LooksUpAContractorThatTheKeptListOfOrganisationsLacks) {
  // Makes a first table before the organisation exists at the server, so that the second table
  // meets a number that the names read so far do not hold.
  Jobs();
  app.servers().auth().AddOrganisation("100000020", "Bergli Skog");
  app.Pull(kJobs, "job-2",
           {{"_modified_Date", 1'710'000'000.0}, {"_workTeamOrgNumPL", "100000020"}});
  EXPECT_EQ(Jobs().rows(0).cells(13).pretty(), "Bergli Skog (100000020)");
}

// A name that comes after the table has been built reaches the search as well as the host.
TEST_F(ListPagesTest, AContractorNameThatComesLateIsFoundBySearch) {
  // Leaves a finished index behind, so that the change of job-2 below is what makes the next
  // search rebuild it.
  EXPECT_THAT(FoundAfterRebuild("åse"), ElementsAre("job-2/UMPPlantingGeom"));
  app.servers().auth().AddOrganisation("100000020", "Bergli Skog");
  standin::HttpServer& auth = app.servers().auth().http();
  // Only one lookup is held back; later ones are answered as usual.
  auth.Inject(standin::Fault::Stall().On("GET /admin/setup/contractorLookup/{org}").Once());
  app.Pull(kJobs, "job-2",
           {{"_modified_Date", 1'710'000'000.0}, {"_workTeamOrgNumPL", "100000020"}});

  // The rebuild that the search starts gives up waiting for the name.
  Jobs("bergli");
  // Waits until the lookup has reached the server. Were the clock moved before that, the build
  // might not yet be waiting for the name.
  auth.AwaitStalled();
  // The clock is moved again at each try, because the build may begin its wait only after an
  // earlier step. One step of the full budget is enough once it waits.
  ASSERT_TRUE(Eventually([&] {
    app.clock().Advance(contractornames::contractorNameCache::kPrefetchBudget);
    return !app.pages().GetVozuVaroraJobSearchIndexStatus().building();
  }));
  // The index has been finished without the name, so the text is not found yet. This shows that
  // the hit at the end comes from the late name.
  EXPECT_THAT(RowIds(Jobs("bergli")), IsEmpty());

  // Empties the list of events, so that the one awaited below can only have been sent after this
  // point.
  app.events().Take();
  auth.ReleaseStalled();
  const auto announced = [&] {
    return std::ranges::any_of(app.events().Take(), [](const pb::PBCallback& event) {
      return event.synccollectionupdate().collectionname() == kJobs;
    });
  };
  // The search waits for the announcement, since a search made before the name had arrived would
  // find the index still current and start no rebuild.
  ASSERT_TRUE(Eventually(announced));
  EXPECT_THAT(FoundAfterRebuild("bergli"), ElementsAre("job-2/UMPPlantingGeom"));
}

// The table shows a job's next start, which is another once that season has begun, though the job
// has not changed; the search then finds the start that the table shows.
TEST_F(ListPagesTest, TheSearchFindsTheNextStartThatTheTableShowsAfterASeasonHasBegun) {
  // Builds an index whose texts hold the autumn start, so that the season's beginning has
  // something to make stale.
  EXPECT_THAT(FoundAfterRebuild("høsten 2024"),
              ElementsAre("job-1/UMPPlantingGeom", "job-1/UMPUngskogpleieGeom"));
  // Only the clock moves. No record is pulled, so no change of a collection can be what marks the
  // index.
  app.clock().Set(oqtime::Date(2024, 9, 2));
  // Row 1 is the first of job-1's two rows, behind the one of job-2.
  EXPECT_EQ(Jobs().rows(1).cells(15).pretty(), "Våren 2025");
  EXPECT_THAT(FoundAfterRebuild("våren 2025"),
              ElementsAre("job-1/UMPPlantingGeom", "job-1/UMPUngskogpleieGeom"));
  EXPECT_THAT(FoundAfterRebuild("høsten 2024"), IsEmpty());
}

TEST_F(ListPagesTest, KeepsAllJobsUntilTheyOrTheLoginChange) {
  ASSERT_OK_AND_ASSIGN(const auto first, store.getFullJobsTable(app));
  // Reading the full jobs table directly, as a page other than the list would, does not make it
  // the user's last table.
  EXPECT_EQ(store.LastTable(), nullptr);
  // Invoice lines are not part of the jobs table, so their change leaves the very same table in
  // the cache.
  app.Pull("UMFakturalinje", "line-1", {});
  EXPECT_EQ(store.getFullJobsTable(app).value(), first);

  pb::PBCallback event;
  event.mutable_synccollectionupdate()->set_collectionname(kStands);
  app.pages().PassCallback(app, event);
  const auto second = store.getFullJobsTable(app).value();
  // The test still holds the first table, so a new one cannot lie at the same address, and
  // different pointers prove that it was built again.
  EXPECT_NE(second, first);

  // Even before the news of another login has come.
  appstate::Login other = *app.env().login();
  other.SyncDbs = nullptr;
  app.env().Publish(other);
  EXPECT_THAT(store.getFullJobsTable(app), FailsWith("SyncDbs not initialized"));
}

TEST_F(ListPagesTest, SavingOneStandKeepsTheOthersInTheCache) {
  app.Pull(kStands, "stand-4", {{"_parentGlobalId", "job-1"}});
  const auto before = store.getFullJobsTable(app).value();
  // Makes a saved record from the collection's own fields with just the given attributes, as the
  // patch takes it.
  const auto edited = [&](const char* collection, const ValueMap& attributes) {
    tables::EditedFeature saved{app.dbs().CollectionNamed(collection).value(), {}};
    *saved.feature.mutable_values() = fixture::ValuesOf(*saved.col, attributes);
    return saved;
  };
  // One stand that is stored already and one that is new. Neither names its job: the patch puts
  // both under the job that is saved with them.
  const tables::EditedFeature stands[] = {
      edited(kStands, {{"_globalId", "stand-4"}, {"_plants_total", 40}}),
      edited(kStands, {{"_globalId", "stand-5"}})};
  ASSERT_OK(store.PatchJobsCache(edited(kJobs, {{"_globalId", "job-1"}, {"nickName", "Lia"}}), true,
                                 stands, "me"));

  const auto after = store.getFullJobsTable(app).value();
  EXPECT_THAT(after->getDistinctValueForParentField("nickName"), ElementsAre("Lia"));
  // The patch makes a new table and leaves the old one as it was, because a reader may still hold
  // it.
  EXPECT_THAT(before->getDistinctValueForParentField("nickName"), IsEmpty());
  // Finds job-1 by its two kinds of measure; job-2 has only one.
  const auto job =
      std::ranges::find(after->features, 2u, [](const auto& row) { return row.children.size(); });
  // The stand that was there from the start is not among the saved ones and must stay: that one,
  // stand-4 and the new stand-5 make three.
  EXPECT_EQ(job->children.at(kStands).features.size(), 3u);
}

// The cached jobs keep no entries without a value, and show as the jobs read as stored do.
TEST_F(ListPagesTest, CachedJobsAreCompactAndShowAsStored) {
  svc::TableResponse cached = Jobs();
  const auto table = store.getFullJobsTable(app).value();
  for (const tables::featureWithChildren& row : table->features) {
    EXPECT_TRUE(row.compact);
    // Fewer entries than fields shows that those without a value were really left out, and that
    // the mark alone was not set.
    EXPECT_LT(row.feature.Values.values_size(), table->col->Fields.fields_size());
    for (const auto& [name, children] : row.children) EXPECT_TRUE(children.compact) << name;
  }

  // Those changed since 1970 are all, read as stored for the page alone.
  svc::TableResponse stored = Jobs("", 1);
  ASSERT_EQ(RowIds(stored).size(), 3u);
  // Compared by id, since this check is about what the rows hold. A cell that read a missing entry
  // differently from an empty one would show here.
  EXPECT_EQ(RowsById(cached), RowsById(stored));
  for (svc::TableResponse* response : {&cached, &stored}) {
    // The rows have been compared, and the state of the index may change between the two requests.
    // What is left, such as the headers and the filter buttons, must be equal byte for byte.
    response->clear_rows();
    response->clear_searchindexstatus();
  }
  EXPECT_EQ(cached.SerializeAsString(), stored.SerializeAsString());
}

// Measures that are not stored with one entry for each field are cached as they are stored, and so
// are all those read with them.
TEST_F(ListPagesTest, MeasuresStoredWithoutAnEntryPerFieldAreCachedWhole) {
  // Writes to the database itself, before any table has been built, so there is no cached table
  // that would need to hear of it.
  store::Database& stands = app.dbs().GetSyncDb(kStands).value()->db();
  model::DBFeature stand = stands.GetFeatureForGlobalId("stand-3").value().value();
  stand.Values.mutable_values()->RemoveLast();
  ASSERT_OK(stands.InsertOrUpdate({}, {"stand-3", stand.Values, std::nullopt, "me"}));

  const svc::TableResponse cached = Jobs();
  const auto table = store.getFullJobsTable(app).value();
  const int fields = app.dbs().CollectionNamed(kStands).value()->Fields.fields_size();
  std::vector<int> entries;
  for (const tables::featureWithChildren& row : table->features) {
    EXPECT_TRUE(row.compact);
    for (const auto& [name, children] : row.children) {
      // Whether entries are left out is decided for each collection: the one short stand keeps all
      // stands whole, while the jobs and the clearings are still compacted.
      EXPECT_EQ(children.compact, name != kStands) << name;
      if (name != kStands) continue;
      for (const model::DBFeature& child : children.features) {
        entries.push_back(child.Values.values_size());
      }
    }
  }
  // The untouched stand keeps an entry for each field, also those without a value, and stand-3
  // keeps the one fewer that it was stored with.
  EXPECT_THAT(entries, ::testing::UnorderedElementsAre(fields, fields - 1));
  EXPECT_EQ(RowsById(cached), RowsById(Jobs("", 1)));
}

// A details page's save announces what it stores and then patches the cache itself.
TEST_F(ListPagesTest, ChangesAnnouncedDuringASaveLeaveTheCacheToItsPatch) {
  const auto cached = store.getFullJobsTable(app).value();
  {
    // While this object lives, announced changes leave the cached jobs alone. Its block must
    // therefore enclose both the announcement and the patch.
    const tables::TableStore::KeepingJobsCache saving;
    app.pages().CollectionChanged(kJobs, {"job-1"}, {});
    // The same table is still given, so the patch below has something to work on.
    EXPECT_EQ(store.getFullJobsTable(app).value(), cached);
    tables::EditedFeature job{app.dbs().CollectionNamed(kJobs).value(), {}};
    *job.feature.mutable_values() =
        fixture::ValuesOf(*job.col, {{"_globalId", "job-1"}, {"nickName", "Lia"}});
    ASSERT_OK(store.PatchJobsCache(job, true, {}, "me"));
  }
  const auto patched = store.getFullJobsTable(app).value();
  EXPECT_THAT(patched->getDistinctValueForParentField("nickName"), ElementsAre("Lia"));
  // The table that the test still held was not changed under it.
  EXPECT_THAT(cached->getDistinctValueForParentField("nickName"), IsEmpty());

  // The same announcement as in the block above, but with no save under way: now it drops the
  // cache, patched or not.
  app.pages().CollectionChanged(kJobs, {"job-1"}, {});
  EXPECT_NE(store.getFullJobsTable(app).value(), patched);

  // What is written beside the save, a measure's siblings say, is not in its patch.
  const auto before_sibling = store.getFullJobsTable(app).value();
  {
    const tables::TableStore::KeepingJobsCache saving;
    app.pages().WrittenBeside(kStands, {"stand-2"}, {});
    // The saving object still lives here, which shows that this way in drops the cached jobs in
    // spite of it.
    EXPECT_NE(store.getFullJobsTable(app).value(), before_sibling);
  }
}

// The job page reads the table that the user's list shows, whether it was built for the list, for
// the priorities, or for another page before.
TEST_F(ListPagesTest, TheJobsListIsTheLastTableAlsoWhenCached) {
  // Puts the table in the cache without making it the last one, so that the list below is answered
  // from the cache.
  const auto cached = store.getFullJobsTable(app).value();
  Jobs();
  // An answer from the cache must also set the last table, or the job page would read whatever
  // table was built before.
  EXPECT_EQ(store.LastTable(), cached);
  Jobs("", 1'710'000'000);
  // A narrowed list becomes the last table too, but does not take the place of the full one in the
  // cache, as the end of the test shows.
  ASSERT_EQ(store.LastTable()->features.size(), 1u);
  Jobs();
  EXPECT_EQ(store.LastTable(), cached);
}

// A patch that fails drops the cached jobs, but the job page still reads the user's last table.
TEST_F(ListPagesTest, APatchThatFailsKeepsTheLastTable) {
  Jobs();
  ASSERT_NE(store.LastTable(), nullptr);
  // Without values the job has no id, so the patch cannot tell which job to change.
  const tables::EditedFeature without_id{app.dbs().CollectionNamed(kJobs).value(), {}};
  EXPECT_FALSE(store.PatchJobsCache(without_id, true, {}, "me"));
  ASSERT_NE(store.LastTable(), nullptr);
  EXPECT_EQ(store.LastTable()->features.size(), 2u);
  // A new table is built, which shows that the cached one was dropped and not left half patched.
  // The store still holds the old one as the last table.
  EXPECT_NE(store.getFullJobsTable(app).value(), store.LastTable());
}

TEST_F(ListPagesTest, ServesTheJobsWhileTheyAreSavedAndChanged) {
  // The collections are looked up once, before the tasks start, so that the tasks work on nothing
  // but the pages and the store.
  const tables::EditedFeature job{app.dbs().CollectionNamed(kJobs).value(), {}};
  const auto saved = [&](int round) {
    tables::EditedFeature edited = job;
    *edited.feature.mutable_values() =
        fixture::ValuesOf(*job.col, {{"_globalId", "job-1"}, {"nickName", std::to_string(round)}});
    return edited;
  };
  // A stand without values, and so without an id. Unlike a job without one it does not make the
  // patch fail, and it must not add a row.
  const tables::EditedFeature stand{app.dbs().CollectionNamed(kStands).value(), {}};
  std::atomic<int> failures = 0;
  {
    // The group's block ends before the failures are read, so the tasks are done by then and the
    // variables they hold by reference are still there.
    task::Group requests;
    for (int reader = 0; reader < 3; ++reader) {
      requests.Spawn([&] {
        // Whether a reader gets a cached, a patched or a newly built table, the two jobs must show
        // as three rows. The other tasks change a nickname or drop the cache, never a measure.
        for (int i = 0; i < 10; ++i) failures += Jobs().rows_size() == 3 ? 0 : 1;
      });
    }
    requests.Spawn([&] {
      for (int round = 0; round < 10; ++round) {
        if (!store.PatchJobsCache(saved(round), true, std::span(&stand, 1), "me")) ++failures;
      }
    });
    requests.Spawn([&] {
      pb::PBCallback event;
      event.mutable_synccollectionupdate()->set_collectionname(kJobs);
      // Drops the cached jobs again and again, so that the patches may meet a cache that is there
      // as well as one that is gone.
      for (int i = 0; i < 10; ++i) app.pages().PassCallback(app, event);
    });
  }
  EXPECT_EQ(failures, 0);
}

TEST_F(ListPagesTest, GivesARowForEachIdThatHasAJobInTheOrderGiven) {
  const std::string ids[] = {"job-1", "gone", "job-2", "job-1"};
  ASSERT_OK_AND_ASSIGN(const auto table, store.getRootTableForGlobalIDsContext(
                                             {}, app, svc::SilviCultureJobs, ids, Children::kWith));
  // Unlike the full jobs table, a table for chosen ids becomes the last one.
  EXPECT_EQ(store.LastTable(), table);
  // An id without a job is passed over and leaves no gap, and an id given twice gives two rows.
  EXPECT_THAT(table->globalIDs(), ElementsAre("job-1", "job-2", "job-1"));
  // Both rows of the job have all its measures.
  for (const size_t row : {0, 2}) {
    // A build that moved the measures to the first row of a job given twice would leave the other
    // row empty.
    EXPECT_EQ(table->features[row].children.size(), 2u);
    EXPECT_EQ(table->features[row].children.at(kStands).features.size(), 1u);
  }
  EXPECT_EQ(table->features[1].children.at(kStands).features.size(), 1u);

  const auto rows =
      tables::toTableResponseSilviCultureJobsContext({}, app, app.pages().contractors(), *table)
          .value();
  // Two measures for job-1, one for job-2 and two for job-1 again make five rows.
  EXPECT_EQ(rows.rows_size(), 5);
}

TEST_F(ListPagesTest, ACancelledBuildKeepsNeitherTable) {
  const CancelContext ctx;
  ctx.Cancel();
  EXPECT_THAT(store.getRootTableContext(ctx, app, svc::SilviCultureJobs, "", Children::kWith),
              FailsWith("context canceled"));
  const std::string ids[] = {"job-1"};
  EXPECT_THAT(
      store.getRootTableForGlobalIDsContext(ctx, app, svc::SilviCultureJobs, ids, Children::kWith),
      FailsWith("context canceled"));
  // Neither of the cancelled builds may leave a part of a table as the user's last one.
  EXPECT_EQ(store.LastTable(), nullptr);

  // A build that is not cancelled afterwards gives both jobs, so nothing of the cancelled ones was
  // taken for the full table.
  ASSERT_OK_AND_ASSIGN(const auto jobs, store.getFullJobsTable(app));
  EXPECT_EQ(jobs->features.size(), 2u);
}

// The last table is the user's page; the search's builds in the background leave it alone.
TEST_F(ListPagesTest, BuildingTheSearchLeavesTheLastTableAlone) {
  const CancelContext gone;
  gone.Cancel();
  // The request itself gives no table, so only the build of the index could set the last table.
  // Even a cancelled request leaves an index that gets ready.
  EXPECT_THAT(app.pages().GetTableWithContext(gone, app, {}), FailsWith("context canceled"));
  AwaitIndex();
  ASSERT_TRUE(app.pages().GetVozuVaroraJobSearchIndexStatus().ready());
  EXPECT_EQ(store.LastTable(), nullptr);
}

TEST_F(ListPagesTest, FailsWhenCancelledAndForAPageWithoutATable) {
  const CancelContext ctx;
  ctx.Cancel();
  // The jobs are cached before the request, so it has to notice the cancelling by itself and not
  // through a build that fails.
  const auto jobs = store.getFullJobsTable(app).value();
  EXPECT_THAT(app.pages().GetTableWithContext(ctx, app, {}), FailsWith("context canceled"));
  EXPECT_THAT(
      tables::toTableResponseSilviCultureJobsContext(ctx, app, app.pages().contractors(), *jobs),
      FailsWith("context canceled"));
  for (const svc::DetailsPageType page :
       {svc::SilviCultureJobsChild, svc::SilviCulturePlantTypes, svc::SilviCultureInvoiceLine,
        svc::SilviCultureSkogfond}) {
    const fixture::LogCapture log;
    svc::TableRequest request;
    request.set_pagetype(page);
    // The caller gets the general error, and the log names the page that was asked for.
    EXPECT_THAT(app.pages().GetTable(app, request), FailsWith("expected one collection"));
    EXPECT_THAT(log.Text(),
                HasSubstr("ERROR Unknown details page type " + svc::DetailsPageType_Name(page)));
  }
}

// The host gets the table without a message of it ever being built; the bytes are the message's all
// the same, for each kind of request and for rows up to, at and across a task's share.
TEST_F(ListPagesTest, EncodesATableAsItsWholeMessageWouldBe) {
  // Two end reports of job-1, one for its planting and one under the job's own id, so that the
  // columns read from reports have something to encode.
  app.Pull("UMSluttrapport", "job-1_UMPPlantingGeom", {{"workStatus", "Completed"}});
  app.Pull("UMSluttrapport", "job-1", {{"_modified_Date", 1'700'000'000.0}});
  const auto encoded = [&](const svc::TableRequest& request) {
    return app.pages().GetEncodedTableWithContext({}, app, request).value().pieces.Join();
  };
  struct Request {
    std::string query;
    double since;
  };
  for (const auto& [query, since] :
       {Request{"", 0}, Request{"gran", 0}, Request{"åse", 0}, Request{"", 1'710'000'000}}) {
    SCOPED_TRACE(query);
    // The first request may start a build. Once it is done, the two answers compared below carry
    // the same index status; otherwise their bytes could differ for that reason alone.
    Jobs(query, since);
    AwaitIndex();
    const svc::TableResponse table = Jobs(query, since);
    svc::TableRequest request;
    request.set_searchquery(query);
    request.set_sinceunixseconds(since);
    EXPECT_EQ(encoded(request), wire::Encode(table).value());
  }

  // Jobs of two rows and of one in turn, so that the sort moves rows between the tasks' shares;
  // with columns of each kind of cell beside the built-in ones.
  const tables::TablePtr two_jobs = store.getFullJobsTable(app).value();
  // Counts only the collections that give rows, since a job's children can hold other collections
  // as well.
  const auto measures = [](const tables::featureWithChildren& job) {
    return std::ranges::count_if(
        job.children, [](const auto& child) { return tables::IsMeasureCollection(child.first); });
  };
  tables::allFeatures jobs = *two_jobs;
  // Puts the job with two measures first, which the loop that fills the tables below counts on.
  std::ranges::sort(jobs.features, std::greater(), measures);
  ASSERT_EQ(measures(jobs.features[0]), 2);
  ASSERT_EQ(measures(jobs.features[1]), 1);
  jobs.config.Fields.insert(
      jobs.config.Fields.end(),
      {{"_verifiedSigned_Boolean", "Signert"},
       {"_verifiedSent_Date", "Sendt"},
       {"special_area", "Areal"},
       {"_uten_felt", "Tom"},
       {.Name = "__sluttrapport_modified_Date", .Title = "Rapport", .Custom = true}});
  // The rows are encoded in the order of the sort, by a column of each kind.
  struct Sort {
    std::string field;
    std::vector<size_t> rows;
  };
  const std::vector<size_t> some = {1, tables::kTableRowsPerTask + 1};
  // The first sort tries each size: no rows, one, a full share, one more than that, and two more
  // than two shares, which needs three. The other sorts run with one row and with one more than a
  // share.
  for (const auto& [field, row_counts] :
       {Sort{jobs.config.DefaultSortField,
             {0, 1, tables::kTableRowsPerTask, tables::kTableRowsPerTask + 1,
              2 * tables::kTableRowsPerTask + 2}},
        Sort{"_created_Date", some}, Sort{"__sluttrapport_modified_Date", some},
        Sort{"special_area", some}, Sort{"_type", some}, Sort{"_uten_felt", some}}) {
    for (const size_t rows : row_counts) {
      SCOPED_TRACE(field + " " + std::to_string(rows));
      tables::allFeatures table = jobs;
      table.config.DefaultSortField = field;
      table.features.clear();
      for (size_t made = 0; made < rows;) {
        // Takes the job of two rows at each even place while at least two rows are still to come.
        // For 4 rows it adds 2, then 1, and then 1 again, because only one is left; so the count
        // is met exactly.
        const bool two = rows - made >= 2 && table.features.size() % 2 == 0;
        table.features.push_back(jobs.features[two ? 0 : 1]);
        made += two ? 2 : 1;
      }
      const auto whole =
          tables::toTableResponseSilviCultureJobsContext({}, app, app.pages().contractors(), table);
      auto in_pieces =
          tables::toEncodedTableSilviCultureJobsContext({}, app, app.pages().contractors(), table);
      ASSERT_OK(whole);
      ASSERT_OK(in_pieces);
      EXPECT_EQ(whole->rows_size(), static_cast<int>(rows));
      // Compares the bytes and not the parsed messages, so a different order of fields would show
      // as well.
      EXPECT_EQ(tables::Encode(*std::move(in_pieces)).value().pieces.Join(),
                wire::Encode(*whole).value());
    }
  }

  const CancelContext gone;
  gone.Cancel();
  EXPECT_THAT(app.pages().GetEncodedTableWithContext(gone, app, {}), FailsWith("context canceled"));
}

// A table is refused once it holds more bytes than a reader takes as one message, and not before.
TEST(EncodedTable, IsRefusedLongerThanAMessage) {
  constexpr size_t kMiB = size_t{1} << 20;
  const auto table_of = [&](size_t rows_bytes) {
    tables::EncodedTable table;
    table.frame.add_headers()->set_label("Status");
    table.frame.add_filterbuttons()->set_title("Alle");
    // One chunk of 1 MiB is stored once and then pointed to again and again, so a table near the
    // limit takes little memory until its pieces are joined, which this test never does.
    const size_t chunk = table.rows.AddChunk(std::string(kMiB, 'x'));
    while (table.rows.size() < rows_bytes) table.rows.Add(chunk, 0, kMiB);
    return table;
  };
  // The rows come to 1 MiB less than one byte over the limit, which leaves just under 1 MiB for
  // the header and the button. The next case adds 1 MiB, so that the rows alone exceed the limit
  // by a byte.
  const size_t most_rows = wire::kMaxEncodedBytes + 1 - kMiB;
  const auto largest = tables::Encode(table_of(most_rows));
  ASSERT_OK(largest);
  EXPECT_LE(largest->pieces.size(), wire::kMaxEncodedBytes);
  EXPECT_THAT(tables::Encode(table_of(most_rows + kMiB)), FailsWith("too large to encode"));
}

TEST_F(ListPagesTest, ShowsTheFirstDateAmongTheEndReports) {
  // A date of 0 counts as no date. The report is passed over, and the date of the other
  // collection's report, 14 November 2023, is shown.
  app.Pull("UMSluttrapport", "job-1", {{"_modified_Date", 0.0}});
  app.Pull("UMSluttrapportPlanting", "job-1", {{"_modified_Date", 1'700'000'000.0}});
  tables::allFeatures jobs = *store.getFullJobsTable(app).value();
  // Replaces the columns with two, so the texts below have two cells, and the column that the
  // filter button points at is no longer there.
  jobs.config = {"",
                 "__sluttrapport_modified_Date",
                 {{.Name = "__sluttrapport_modified_Date", .Custom = true}, {"special_area", ""}}};
  const auto table =
      tables::toTableResponseSilviCultureJobsContext({}, app, app.pages().contractors(), jobs)
          .value();
  EXPECT_THAT(Texts(table.rows(0)), ElementsAre("14.11.2023", "10"));
  // Row 2 belongs to job-2, which has no end report and comes after both rows of job-1.
  EXPECT_THAT(Texts(table.rows(2)), ElementsAre("", "10"));
  // A button whose column is not in the table gets -1 instead of the index of some other cell.
  EXPECT_EQ(table.filterbuttons(0).filtervalues(1).tablecellindex(), -1);
}

TEST_F(ListPagesTest, ShowsPlantStorage) {
  app.Open("UMPlantelager", {{"region"}, {"nickname"}, {"responsible"}});
  app.Open("UMPlantelagerPlanter", {{"_deltasum", "Integer"}, {"tree_kind"}, {"plant_type"}});
  app.Open("UMPlantelagerTelling", {{"delta", "Integer"}});
  app.Put("UMPlantelager", "b", {{"region", "Nord"}, {"nickname", "Bu"}},
          geometry::Point{700, 900});
  // Stored after b and without a point: the rows come in another order than the storing, and this
  // one has no extent.
  app.Put("UMPlantelager", "a", {{"region", "Nord"}, {"nickname", "Aker"}});
  app.Put("UMPlantelagerPlanter", "p1",
          {{"_locationGlobalId", "b"},
           {"_deltasum", 50},
           {"tree_kind", "Gran"},
           {"plant_type", "M95"}});
  app.Put("UMPlantelagerPlanter", "p2", {{"_locationGlobalId", "b"}, {"_deltasum", -8}});
  app.Put("UMPlantelagerTelling", "d1",
          {{"_locationGlobalId", "b"},
           {"_plantsGlobalId", "p1"},
           {"delta", 50},
           {"_createdBy", "Kari_N_abcde_stg"},
           {"_created_Date", 1.7e9}});
  app.Put("UMPlantelagerTelling", "d2", {{"_locationGlobalId", "a"}});

  svc::TableRequest request;
  request.set_pagetype(svc::SilviCulturePlantStorages);
  ASSERT_OK_AND_ASSIGN(const auto places, app.pages().GetTable(app, request));
  ASSERT_THAT(RowIds(places), ElementsAre("a/UMPlantelagerPlanter", "b/UMPlantelagerPlanter"));
  // The number of plants is the sum over the place's plant records, 50 and -8, and is not taken
  // from the single changes.
  EXPECT_EQ(places.rows(1).cells(4).intcontent(), 42);
  // The point's x is 700 and the extent begins 500 before it, so a single point still gives an
  // area to zoom to.
  EXPECT_EQ(places.rows(1).extent().minx(), 200);
  EXPECT_FALSE(places.rows(0).has_extent());
  EXPECT_EQ(places.newfeaturerequest().featurecollection(), "UMPlantelager");
  // As the host gets it: a small table stays one message, its rows before the fields after them.
  const auto encoded = [&] {
    return app.pages().GetEncodedTableWithContext({}, app, request).value().pieces.Join();
  };
  EXPECT_EQ(encoded(), wire::Encode(places).value());

  request.set_pagetype(svc::SilviCulturePlantCounts);
  // On the page of the changes this id is the one of the storage place. The change d2 belongs to
  // place a and is left out, so one row remains.
  request.mutable_jobid()->set_globalid("b");
  ASSERT_OK_AND_ASSIGN(const auto deltas, app.pages().GetTable(app, request));
  ASSERT_EQ(deltas.rows_size(), 1);
  EXPECT_EQ(encoded(), wire::Encode(deltas).value());
  // The percent sign is a wildcard in an SQL LIKE pattern. As an id it must match nothing but
  // itself, and so gives no rows.
  request.mutable_jobid()->set_globalid("%");
  EXPECT_EQ(app.pages().GetTable(app, request)->rows_size(), 0);
  // The stored user name loses its last two parts and its underscores. The plant has no
  // proveniens, and the empty part between the two others leaves a double space.
  EXPECT_THAT(Texts(deltas.rows(0)), ElementsAre("2023-11-14", "KariN", "", "50", "", "Gran  M95"));
  // The column is found by its title, and 5 is the last of the six cells above.
  EXPECT_EQ(tables::IndexForField(deltas, "Plantetype"), 5);
}

// Another client stored a place whose point has a coordinate that is no number: the host gets no
// place on the map to zoom to, as for a place without a point, rather than an extent of NaNs.
TEST_F(ListPagesTest, APlaceWhosePointIsNoNumberHasNoExtent) {
  app.Open("UMPlantelager", {{"region"}, {"nickname"}, {"responsible"}});
  app.Open("UMPlantelagerPlanter", {{"_deltasum", "Integer"}});
  app.Open("UMPlantelagerTelling", {{"delta", "Integer"}});
  // Only x is no number while y is an ordinary one: a single bad coordinate is enough to leave out
  // both the extent and the geometry.
  app.Put("UMPlantelager", "a", {{"region", "Nord"}}, geometry::Point{std::nan(""), 900});
  app.Put("UMPlantelager", "b", {{"region", "Sør"}}, geometry::Point{700, 900});

  svc::TableRequest request;
  request.set_pagetype(svc::SilviCulturePlantStorages);
  ASSERT_OK_AND_ASSIGN(const auto places, app.pages().GetTable(app, request));
  ASSERT_THAT(RowIds(places), ElementsAre("a/UMPlantelagerPlanter", "b/UMPlantelagerPlanter"));
  EXPECT_FALSE(places.rows(0).has_extent()) << places.rows(0).extent().minx();
  EXPECT_EQ(places.rows(0).anygeometriesjson(), "");
  // The place beside it keeps its extent, 700 less 500, so one bad point does not spoil the rest
  // of the table.
  EXPECT_EQ(places.rows(1).extent().minx(), 200);
}

// The plant type is text for a cell, not for a page: what the plant's fields say is shown as it is.
TEST_F(ListPagesTest, ShowsThePlantTypeOfAChangeAsItsFieldsSayIt) {
  // The page of the changes needs just the plants and the changes; the collection of the places is
  // not opened here.
  app.Open("UMPlantelagerPlanter", {{"tree_kind"}, {"proveniens"}, {"plant_type"}});
  app.Open("UMPlantelagerTelling", {{"delta", "Integer"}});
  app.Put("UMPlantelagerPlanter", "p1",
          {{"_locationGlobalId", "b"},
           {"tree_kind", "Gran & furu"},
           {"proveniens", "<Halden>"},
           {"plant_type", "\"Jiffy\" 0'5"}});
  app.Put("UMPlantelagerTelling", "d1", {{"_locationGlobalId", "b"}, {"_plantsGlobalId", "p1"}});

  svc::TableRequest request;
  request.set_pagetype(svc::SilviCulturePlantCounts);
  request.mutable_jobid()->set_globalid("b");
  ASSERT_OK_AND_ASSIGN(const auto deltas, app.pages().GetTable(app, request));
  ASSERT_EQ(deltas.rows_size(), 1);
  // The three fields are joined with a space in the order tree_kind, proveniens, plant_type.
  // Escaping the &, the angle brackets or the quotes here would make the cell show the escapes
  // themselves.
  EXPECT_EQ(Texts(deltas.rows(0)).back(), R"(Gran & furu <Halden> "Jiffy" 0'5)");
}

}  // namespace
}  // namespace ovra::lists
