/*
 * Runs activation and opening against a whole test app with its own map server and cloud storage,
 * then looks at what they left behind: the job list, the stored reports, the current job and the
 * route. The fixture sets up one job that is neither activated nor current, so whatever the tests
 * find was put there by the call under test. Refused requests are checked for the absence of those
 * same effects. The last test needs no app, as it looks only at the action document.
 */
#include "devadav/overviewmap/overview_jobs.h"

#include <gmock/gmock.h>

#include "base/http/client.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "devadav/core/screen_entries.h"
#include "devadav/jobmap/job_map.h"
#include "devadav/routing/parse.h"
#include "devadav/state/job_lists.h"
#include "schema/wire/wire.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/map_services/arcgis_server.h"

namespace ovra::overviewmap {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStands;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Members are built in the order of their declaration and destroyed in reverse. The map server
// therefore outlives the app that fetches from it, and storage_, a reference into app_, has to
// come after it.
class OverviewJobsTest : public ::testing::Test {
 protected:
  OverviewJobsTest() {
    app_.clock().SkipSleeps();
    maps_.AddFeature("Topo", {});
    // The background layer points at the test's own map server, so the tiles that activation
    // fetches can be counted and later cut off.
    app_.servers().PutOrgConfig("UM", Sprintf(R"({"orgNum": "100000010", "map": {"background": [
            {"name": "Topo", "type": "raster", "url": "%s"}]}})",
                                              maps_.ServiceUrl("Topo")));
    app_.servers().PublishLayers(app_.env().login()->SyncConfig);
    app_.AddJob();
    // Makes sure that a current job seen later was set by the operation and not by this setup.
    app_.env().currentJob.Clear();
    // The collections that activation creates features in: the common end report, the report of
    // the measure's type, and the done work.
    for (const char* name : {"UMSluttrapport", "UMSluttrapportPlanting", "UMDoneWork"}) {
      app_.Open(name);
    }
    storage_.Put("umraravadaded-test", "job-1/arbeidsinstruks-UMPPlantingGeom.pdf", "instruks");
  }

  std::vector<appdoc::CacheAction> Activated() {
    return appstate::ReadJobList(app_.store(), appstate::kActivatedJobs).value();
  }

  // The job-menu destination that a route names.
  appdoc::Destination Destination(std::string_view route) {
    // Cuts at the first "/" only; the remainder is still escaped and goes to the parser in that
    // form.
    const auto [type, rest, found] = text::Cut(route, "/");
    EXPECT_TRUE(found);
    EXPECT_EQ(type, "jobMenu");
    const auto parsed = routing::parseDestinationRoute(app_.env().Config, rest);
    EXPECT_OK(parsed);
    // EXPECT_OK does not stop the test, so a failed parse has to return before the result is read.
    if (!parsed) return {};
    return *std::get<appdoc::Route>(*parsed).Destination;
  }

  standin::ArcGisServer maps_;
  fixture::App app_{{.user = fixture::kContractor,
                     .config = [](appdoc::Config& config) { config.PrepMapTileCount = 8; }}};
  standin::CloudStorage& storage_ = app_.servers().storage();
  const rendering::ScreenTable screens_ = appcore::FilledScreenTable();
};

TEST_F(OverviewJobsTest, ActivatingListsTheJobCreatesItsReportsAndAnswersItsMenu) {
  ASSERT_OK_AND_ASSIGN(const pb::OverviewMapJobRouteResponse response,
                       OverviewMapActivateJob(app_, screens_, kJobId, kJobs, kStands));

  ASSERT_THAT(Activated(), testing::SizeIs(1));
  EXPECT_EQ(Activated()[0].SubCollection, kStands);
  EXPECT_EQ(Activated()[0].GlobalIdFieldName, "_globalId");
  // The type's report is found under the job's id, and the common one under the job's id and the
  // measure joined by "_".
  EXPECT_EQ(app_.Stored("UMSluttrapportPlanting", kJobId, "_parentGlobalId"), kJobId);
  EXPECT_EQ(app_.Stored("UMSluttrapport", "job-1_UMPPlantingGeom", "_parentGlobalId"), kJobId);
  EXPECT_EQ(app_.Stored("UMSluttrapport", "job-1_UMPPlantingGeom", "_workTeamOrgNum"),
            fixture::kContractorOrgNum);
  EXPECT_GT(app_.dbs().GetSyncDb("UMDoneWork").value()->db().GetGeometryCount().value(), 0);

  const std::optional<appstate::CurrentJob> current = app_.env().currentJob.Get();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->GlobalID, kJobId);
  EXPECT_EQ(current->SubCollection, kStands);

  const appdoc::Destination menu = Destination(response.route());
  EXPECT_EQ(menu.ViewModelName, "jobMenu");
  EXPECT_EQ(menu.Collection, kJobs);
  EXPECT_EQ(menu.SubCollection, kStands);
  EXPECT_EQ(menu.GlobalID, kJobId);
  EXPECT_EQ(menu.Notes, "Meny for valgt jobb");

  // Opening the job just activated, through the host's form of the call, must give the same route
  // and leave the list with its one entry.
  const results::PBByteResult bytes =
      OverviewMapOpenJob_OverviewMapJobRouteResponse(app_, screens_, kJobId, kJobs, kStands);
  ASSERT_EQ(bytes.Failure, "");
  EXPECT_EQ(wire::Decode<pb::OverviewMapJobRouteResponse>(bytes.Bytes)->route(), response.route());
  ASSERT_THAT(Activated(), testing::SizeIs(1));
}

TEST_F(OverviewJobsTest, OpeningMakesTheJobCurrent) {
  ASSERT_OK_AND_ASSIGN(const pb::OverviewMapJobRouteResponse response,
                       OverviewMapOpenJob(app_, screens_, kJobId, kJobs, kStands));
  EXPECT_EQ(app_.env().currentJob.Get()->GlobalID, kJobId);
  EXPECT_EQ(Destination(response.route()).GlobalID, kJobId);
  // Opening alone does not list the job as activated.
  EXPECT_THAT(Activated(), IsEmpty());
}

TEST_F(OverviewJobsTest, InvalidRequestsChangeNothing) {
  struct Case {
    std::string global_id, collection, sub_collection;
    std::string error;
  };
  // The first text ends after the first quoted value, which pins down that the empty id is shown
  // as "". "UMStand" is a collection but no measure, and the two raw bytes are not valid UTF-8,
  // which must end in an ordinary error too.
  const Case cases[] = {
      {"", kJobs, kStands, R"(missing globalID/collection/subCollection ("", )"},
      {kJobId, "", kStands, "missing globalID/collection/subCollection"},
      {kJobId, kJobs, "", "missing globalID/collection/subCollection"},
      {kJobId, kJobs, "UMStand", "build activate action: unknown subCollection \"UMStand\""},
      {kJobId, kJobs, "\xff\x01", "build activate action: unknown subCollection"},
      // A job type's name is no measure: nothing of the job is found by it.
      {kJobId, kJobs, "Planting", "build activate action: unknown subCollection \"Planting\""},
  };
  // Each request goes through the host's form, so the loop also checks that an error arrives as
  // text with empty bytes.
  for (const Case& c : cases) {
    const results::PBByteResult answer = OverviewMapActivateJob_OverviewMapJobRouteResponse(
        app_, screens_, c.global_id, c.collection, c.sub_collection);
    EXPECT_THAT(answer.Failure, HasSubstr(c.error)) << c.sub_collection;
    EXPECT_EQ(answer.Bytes, "");
  }
  EXPECT_THAT(Activated(), IsEmpty());
  EXPECT_TRUE(app_.Stored("UMSluttrapportPlanting", kJobId, "_parentGlobalId").IsNull());
  EXPECT_FALSE(app_.env().currentJob.Get() &&
               app_.env().currentJob.Get()->SubCollection == "UMStand");
  EXPECT_THAT(OverviewMapOpenJob(app_, screens_, kJobId, "", kStands),
              FailsWith("overview map: missing"));
  // The prefix "perform open action" comes from the measure check, which runs before the action.
  // The current job tested after the loop would be set if that check came later.
  for (const char* measure : {"Planting", "UMStand"}) {
    EXPECT_THAT(OverviewMapOpenJob(app_, screens_, kJobId, kJobs, measure),
                FailsWith("perform open action: unknown subCollection"));
  }
  EXPECT_FALSE(app_.env().currentJob.Get());

  // Has to stay last, since the calls above need the login. The request itself is valid, so only
  // the cleared state can make it fail.
  app_.env().clearLoggedInRuntimeState();
  EXPECT_THAT(OverviewMapActivateJob(app_, screens_, kJobId, kJobs, kStands),
              FailsWith("overview map: missing sync dbs"));
}

TEST_F(OverviewJobsTest, AnActivatedJobsTilesArePreparedAndServedWithoutTheService) {
  ASSERT_OK(OverviewMapActivateJob(app_, screens_, kJobId, kJobs, kStands));

  // Declared outside the lambda, so that a report seen in one poll still counts in the next, even
  // if that one brings no new events. Preparation is done when progress equals total, and the
  // checks below rule out a total of zero and tiles that failed.
  std::optional<pb::PBPrepareOffline> last;
  EXPECT_TRUE(Eventually([&] {
    for (const pb::PBCallback& event : app_.events().Take()) {
      if (event.has_prepareoffline()) last = event.prepareoffline();
    }
    return last && last->progress() == last->total();
  }));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->orderid(), kJobId);
  EXPECT_GT(last->total(), 0);
  EXPECT_EQ(last->progress(), last->total());
  EXPECT_EQ(last->failures(), 0);

  const auto tiles = maps_.server().Requests("/arcgis/rest/services/Topo/MapServer/tile/{t...}");
  // Without a recorded request there would be no tile to ask for below, and front() on an empty
  // list is undefined.
  ASSERT_FALSE(tiles.empty());
  // From here on the map service cannot answer, so a tile that still arrives must come from what
  // the preparation stored.
  maps_.server().SetDown(true);
  // Keeps the part after "/MapServer", which starts with "/tile/", so that it can be put behind
  // the address of the layer in the app's own map.
  const std::string tile(text::Cut(tiles.front().url, "/MapServer").after);
  // The activation made the job current without its map.
  EXPECT_FALSE(app_.env().currentJob.Get()->PBMap);
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, jobmap::mapVM(app_, kJobs, kStands, kJobId));
  const std::string base = map.baselayers(0).url();
  // The body must start with the name of the service, which shows that the stored tile itself is
  // served and not an error page.
  EXPECT_THAT(http::Client().Get(base + tile).value().body, testing::StartsWith("Topo "));
}

// Fixes the parts of the document that other code goes by, such as names, tags and target
// collections. The order of CreateFeatureActions matters to these checks: type report, common
// report, done work.
TEST(OverviewJobs, TheActivationIsTheSpecifiedAction) {
  ASSERT_OK_AND_ASSIGN(
      const appdoc::Action action,
      buildOverviewMapActivateAction("g", "UMRAravadaded", "UMPMarkberedningGeom"));
  ASSERT_OK_AND_ASSIGN(const std::string json, ToJson(action));
  EXPECT_THAT(json, HasSubstr(R"("name":"activated_jobs","loadingMessage":"Klargjor oppdrag")"));
  ASSERT_EQ(action.CreateFeatureActions.size(), 3);
  EXPECT_EQ(action.CreateFeatureActions[0].CreateInCollection, "UMSluttrapportMarkberedning");
  EXPECT_EQ(action.CreateFeatureActions[1].CreateInCollection, "UMSluttrapport");
  // DefaultValues[0] is the report's own id, here the job "g" and the measure joined.
  EXPECT_EQ(*action.CreateFeatureActions[1].DefaultValues[0].StringValue, "g_UMPMarkberedningGeom");
  EXPECT_EQ(action.CreateFeatureActions[2].Tag, "DoneWork");
  EXPECT_EQ(action.SyncAttachments->Filename, "arbeidsinstruks-{{subCollection}}{{language}}.pdf");
  EXPECT_EQ(action.RefreshViewModels[0].ViewModelName, "activeJobsList");
  EXPECT_EQ(action.PrepOffline->GlobalID, "g");
  EXPECT_THAT(overviewMapJobTypeString("UMPSaaingGeom"),
              ::testing::Optional(std::string("Saaing")));
}

}  // namespace
}  // namespace ovra::overviewmap
