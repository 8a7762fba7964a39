// The jobs page as a host sees it: the rows of what sync has brought, narrowed by time or by a
// search, cancelled while it is built, and brought up to date by what sync brings later.
#include <gmock/gmock.h>

#include <atomic>

#include "testing/check/check.h"
#include "testing/jobs_app/jobs_app.h"
#include "tests/jobs/jobs_host.h"
#include "zedavudav.h"

namespace ovra::fixture {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr char kJob1Planting[] = "job-1/UMPPlantingGeom";
constexpr char kJob1Clearing[] = "job-1/UMPUngskogpleieGeom";
constexpr char kJob2Planting[] = "job-2/UMPPlantingGeom";

std::vector<std::string> Texts(const svc::TableRow& row) {
  std::vector<std::string> texts;
  for (const svc::TableCell& cell : row.cells()) texts.push_back(cell.pretty());
  return texts;
}

using JobsPageTest = JobsHostTest;

TEST_F(JobsPageTest, ShowsARowForEachMeasureWithTheNewestJobFirst) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const svc::TableResponse table, Jobs(host));
    ASSERT_THAT(RowIds(table), ElementsAre(kJob2Planting, kJob1Planting, kJob1Clearing));
    EXPECT_EQ(table.headers_size(), 16);
    EXPECT_TRUE(table.has_searchindexstatus());

    // The last column is the next season to start, which depends on the day.
    const svc::TableRow& planting = table.rows(1);
    EXPECT_THAT(Texts(planting), ElementsAre("", "Bjørn Sæther", "1001", "Bestilt", "", "Planting",
                                             "Signert", _, "2023-11-14", "Halv pris", "Completed",
                                             "Kari", "", "Askdal Skogsdrift (100000000)", "", _));
    EXPECT_EQ(planting.cells(3).statecolor(), svc::TableCell::YELLOW);
    EXPECT_EQ(planting.cells(5).icon(), svc::PLANTING);
    EXPECT_EQ(planting.extent().minx(), 299'800);
    EXPECT_EQ(planting.extent().maxy(), 6'700'300);
    EXPECT_THAT(planting.anygeometriesjson(), StartsWith(R"([{"rings":[[[300000,)"));
    EXPECT_EQ(planting.jobid().collection(), kJobs);

    const svc::TableRow& clearing = table.rows(2);
    EXPECT_EQ(clearing.cells(3).pretty(), "Oppdrag ferdig");
    EXPECT_EQ(clearing.cells(3).statecolor(), svc::TableCell::GREEN);
    EXPECT_EQ(clearing.cells(5).icon(), svc::UNGSKOGPLEIE);
    EXPECT_EQ(clearing.anygeometriesjson(), "null");
    EXPECT_EQ(table.rows(0).cells(6).pretty(), "Ikke sendt");

    ASSERT_EQ(table.filterbuttons_size(), 3);
    EXPECT_EQ(table.filterbuttons(1).title(), "Ikke arkiverte");
    EXPECT_EQ(table.filterbuttons(1).filtervalues(0).prettyvalue(), "!Arkivert");
  }));
}

TEST_F(JobsPageTest, NarrowsByTimeOrBySearchTextInAnyLetterCase) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    const struct {
      std::string search;
      double since;
      std::vector<std::string> rows;
    } cases[] = {
        {"", 1'710'000'000, {kJob2Planting}},
        {"  ", 1'710'000'001, {}},
        {"ÅSE", 0, {kJob2Planting}},
        {"åse", 2e9, {kJob2Planting}},  // A search ignores the time.
        {"BJØRN & sæther", 0, {kJob1Planting, kJob1Clearing}},
        {"SÆTHER | lien", 0, {kJob2Planting, kJob1Planting, kJob1Clearing}},
        {"!bjørn", 0, {kJob2Planting}},
        {"\"åse l\"", 0, {kJob2Planting}},
        {"ungskogpleiegeom & !lien", 0, {kJob1Planting, kJob1Clearing}},
        {"gran", 0, {}},
    };
    for (const auto& [search, since, rows] : cases) {
      const Result<svc::TableResponse> table = Jobs(host, search, since);
      ASSERT_OK(table) << search;
      EXPECT_THAT(RowIds(*table), ElementsAreArray(rows)) << search << " since " << since;
      EXPECT_EQ(table->headers_size(), 16) << search;
    }
    // A search waits for the index to be built.
    const auto status = host.Call<svc::TableSearchIndexStatus>("GetVozuVaroraJobSearchIndexStatus");
    EXPECT_TRUE(status && status->ready());
  }));
}

TEST_F(JobsPageTest, CancelsARunningTableByItsRequestId) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    // The host cancels when the jobs have been read and their rows are still to be made. The log
    // line that says so comes on the request's own thread, so that moment is hit every time.
    std::atomic<bool> cancelled = false;
    host.WatchLog([&](std::string_view /*level*/, std::string_view message) {
      if (message.find("GetTable all features for col") == std::string_view::npos) return;
      CancelNative("jobs-1");
      cancelled = true;
    });
    EXPECT_THAT(Jobs(host, "", 0, "jobs-1"), FailsWith("context canceled"));
    host.WatchLog(nullptr);
    ASSERT_TRUE(cancelled) << "the request was not cancelled while it ran";

    // Requests under other ids are not touched.
    ASSERT_OK_AND_ASSIGN(const svc::TableResponse table, Jobs(host, "", 0, "jobs-2"));
    EXPECT_EQ(table.rows_size(), 3);
  }));
}

TEST_F(JobsPageTest, AChangePulledLaterShowsInTheTableAndInSearchOnceRebuilt) {
  Answer("change the jobs", [this] {
    servers_.sync().Put(kJobs, "job-2",
                        {{"forestOwnerName", "Øystein Lien"},
                         {"_modified_Date", 1'720'000'000.0},
                         {"_workTeamOrgNumPL", kContractorOrgNum}});
    servers_.sync().Put(kStands, "stand-3",
                        {{"_parentGlobalId", "job-2"}, {"_type", "Planting"}, {"_job_nr", "7777"}},
                        Rectangle({301'000, 6'700'000}, 100, 100));
    return "changed";
  });
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    // The table is kept and the index built, both from what came first.
    ASSERT_OK(Jobs(host));
    ASSERT_OK_AND_ASSIGN(const svc::TableResponse before, Jobs(host, "øystein"));
    EXPECT_THAT(before.rows(), IsEmpty());

    ASSERT_EQ(host.Ask("change the jobs"), "changed");
    ASSERT_TRUE(AwaitUpdates(host, {kJobs, kStands}));
    ASSERT_OK_AND_ASSIGN(const svc::TableResponse table, Jobs(host));
    ASSERT_THAT(RowIds(table), ElementsAre(kJob2Planting, kJob1Planting, kJob1Clearing));
    EXPECT_EQ(table.rows(0).cells(1).pretty(), "Øystein Lien");
    EXPECT_EQ(table.rows(0).cells(2).pretty(), "7777");

    // The first search after the change finds the job out of date and has it built again.
    ASSERT_OK(Jobs(host, "øystein"));
    ASSERT_TRUE(AwaitIndex(host));
    for (const char* search : {"ØYSTEIN", "7777"}) {
      ASSERT_OK_AND_ASSIGN(const svc::TableResponse found, Jobs(host, search));
      EXPECT_THAT(RowIds(found), ElementsAre(kJob2Planting)) << search;
    }
    ASSERT_OK_AND_ASSIGN(const svc::TableResponse gone, Jobs(host, "åse"));
    EXPECT_THAT(gone.rows(), IsEmpty());
  }));
}

constexpr char kOtherOrgNum[] = "100000011";  // Tarnvald, whose collections begin with "TV".

TEST_F(JobsPageTest, AChangeOfOrganisationBuildsTheSearchAfresh) {
  servers_.auth().AddOrganisation(kOtherOrgNum, "Tarnvald");
  {
    const auto directory = servers_.auth().directory();
    standin::Account& kari = *directory->FindAccount(kOwner);
    kari.org_nums.push_back(kOtherOrgNum);
    kari.admin_for.push_back(kOtherOrgNum);
  }
  servers_.PutOrgConfig("TV", "{}");
  PublishAdminLayers(kOtherOrgNum);
  PublishPlannerConfig(kOtherOrgNum);
  servers_.sync().Put("TVRAravadaded", "tv-job",
                      {{"forestOwnerName", "Tove Tjern"},
                       {"_modified_Date", 1'700'000'000.0},
                       {"_workTeamOrgNumPL", kContractorOrgNum}});
  servers_.sync().Put("TVPPlantingGeom", "tv-stand",
                      {{"_parentGlobalId", "tv-job"}, {"_type", "Planting"}},
                      Rectangle({302'000, 6'700'000}, 100, 100));

  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const svc::TableResponse before, Jobs(host, "åse"));
    EXPECT_THAT(RowIds(before), ElementsAre(kJob2Planting));
    EXPECT_TRUE(before.searchindexstatus().ready());

    const svc::EmptyResponse chosen = Choose(host, kOtherOrgNum);
    ASSERT_TRUE(chosen.success()) << chosen.alert().message();
    ASSERT_TRUE(AwaitUpdates(host, {"TVRAravadaded", "TVPPlantingGeom"}));
    const auto status = host.Call<svc::TableSearchIndexStatus>("GetVozuVaroraJobSearchIndexStatus");
    ASSERT_OK(status);
    EXPECT_FALSE(status->ready());

    // The first search builds the index of this organisation's jobs, and finds none of the other's.
    ASSERT_OK_AND_ASSIGN(const svc::TableResponse found, Jobs(host, "tove"));
    EXPECT_THAT(RowIds(found), ElementsAre("tv-job/TVPPlantingGeom"));
    EXPECT_TRUE(found.searchindexstatus().ready());
    ASSERT_OK_AND_ASSIGN(const svc::TableResponse other, Jobs(host, "åse | sæther"));
    EXPECT_THAT(other.rows(), IsEmpty());
  }));
}

}  // namespace
}  // namespace ovra::fixture
