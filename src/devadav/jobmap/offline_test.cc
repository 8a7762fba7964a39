#include "devadav/jobmap/offline.h"

#include <gmock/gmock.h>

#include "base/http/client.h"
#include "base/oqtime/fake_clock.h"
#include "base/task/future.h"
#include "base/text/strings.h"
#include "devadav/jobmap/heights.h"
#include "devadav/jobmap/job_map.h"
#include "schema/wire/wire.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/elevation/elevation_service.h"
#include "testing/map_services/arcgis_server.h"
#include "testing/map_services/vector_front.h"

namespace ovra::jobmap {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStands;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Takes the events out of the queue, so a second call gives only what has come since. Other kinds
// of events are dropped.
std::vector<pb::PBPrepareOffline> Reports(fixture::App& app) {
  std::vector<pb::PBPrepareOffline> reports;
  for (const pb::PBCallback& event : app.events().Take()) {
    if (event.has_prepareoffline()) reports.push_back(event.prepareoffline());
  }
  return reports;
}

// Gives the error's text when the request fails, so that a failed expectation shows the reason.
std::string Get(const std::string& url) {
  const Result<http::Response> response = http::Client().Get(url);
  return response ? response->body : response.error().text();
}

class OfflineTest : public ::testing::Test {
 protected:
  OfflineTest() {
    // Waits on the fake clock then cost the tests no real time.
    app_.clock().SkipSleeps();
    maps_.AddFeature("Topo", {});
    app_.servers().PutOrgConfig("UM", Sprintf(R"({"orgNum": "100000010", "map": {
            "background": [{"name": "Topo", "type": "raster", "url": "%s"}],
            "layers": [{"name": "Veier", "type": "vector", "url": "%s"}]}})",
                                              maps_.ServiceUrl("Topo"), front_.LayerUrl("Veier")));
    app_.AddJob();
  }

  // The order of the members matters: the log is captured from before the app starts until after
  // it is gone, and the map services outlive the app that calls them.
  const fixture::LogCapture log_;
  standin::ArcGisServer maps_;
  standin::VectorFront front_;
  // The limit becomes maxTiles of the preparation and keeps the number of tiles small.
  fixture::App app_{{.config = [](appdoc::Config& config) { config.PrepMapTileCount = 8; }}};
};

TEST_F(OfflineTest, AJobsTilesArePreparedAndThenServedWithoutTheServices) {
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, mapVM(app_, kJobs, kStands, kJobId));
  app_.events().Take();
  ASSERT_OK(doPrepOffline(app_, kJobId, map));

  const std::vector<pb::PBPrepareOffline> reports = Reports(app_);
  ASSERT_FALSE(reports.empty());
  const pb::PBPrepareOffline& last = reports.back();
  EXPECT_EQ(last.orderid(), kJobId);
  EXPECT_GT(last.total(), 0);
  EXPECT_EQ(last.progress(), last.total());
  EXPECT_EQ(last.failures(), 0);
  EXPECT_THAT(log_.Text(), HasSubstr("Job done, persisting state"));

  // The tiles to ask for later are taken from the requests the services really received, so the
  // test need not work out which tiles cover the extent.
  const auto raster = maps_.server().Requests("/arcgis/rest/services/Topo/MapServer/tile/{t...}");
  const auto vector = front_.server().Requests("GET /vt/Veier/tile/{z}/{y}/{x}");
  ASSERT_FALSE(raster.empty());
  ASSERT_FALSE(vector.empty());
  // Keeps what follows the service's name: ".../Topo/MapServer/tile/..." becomes "/tile/...". Put
  // after the layer's URL in the map, it asks the proxy for the same tile.
  const std::string raster_tile = std::string(text::Cut(raster.front().url, "/MapServer").after);
  const std::string vector_tile = std::string(text::Cut(vector.front().url, "/vt/Veier").after);

  // With both services down, a tile can only come from what the preparation stored.
  maps_.server().SetDown(true);
  front_.server().SetDown(true);
  EXPECT_THAT(Get(map.baselayers(0).url() + raster_tile), StartsWith("Topo "));
  EXPECT_THAT(Get(map.vectorlayers(0).url() + vector_tile), HasSubstr("Veier "));
}

TEST_F(OfflineTest, TheLayersAreTheBackgroundAndRasterLayersThenTheVectorLayers) {
  pb::PBMapViewModel map;
  // Added in the reverse of the expected order, so that the result cannot be right just by
  // following the order of insertion.
  map.add_vectorlayers()->set_name("v");
  map.add_rasterlayers()->set_name("r");
  map.add_baselayers()->set_name("b");
  const std::vector<tiles::PrepLayer> layers = OfflineLayers(map);
  ASSERT_EQ(layers.size(), 3);
  EXPECT_EQ(layers[0].Name, "b");
  EXPECT_EQ(layers[1].Name, "r");
  EXPECT_FALSE(layers[1].IsVector);
  EXPECT_TRUE(layers[2].IsVector);
}

TEST_F(OfflineTest, BadViewModelsFailAndPrepareNothing) {
  for (std::string bytes : {std::string(), std::string("\xff\x01"), std::string("\x2a\x03zzz")}) {
    EXPECT_FALSE(PrepOffline(app_, "x", bytes)) << bytes.size();
  }
  EXPECT_THAT(PrepOffline(app_, "x", ""), FailsWith("missing extent"));
  // The failure reaches the caller because the map is built before the background task is started.
  EXPECT_THAT(prepOffline(app_, "", "", ""), FailsWith("missing company prefix"));
  EXPECT_EQ(maps_.server().RequestCount("/arcgis/rest/services/Topo/MapServer/tile/{t...}"), 0);
}

// The host learns that a preparation has ended only from an event whose Progress equals its Total.
TEST_F(OfflineTest, APreparationWithNoTilesToFetchStillTellsTheHostItHasEnded) {
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel job_map, mapVM(app_, kJobs, kStands, kJobId));
  // The extent is borrowed from a real map to get past the extent check; with no layers there is
  // then nothing to fetch.
  pb::PBMapViewModel without_layers;
  *without_layers.mutable_extent() = job_map.extent();
  app_.events().Take();

  ASSERT_OK(doPrepOffline(app_, "empty", without_layers));
  const std::vector<pb::PBPrepareOffline> reports = Reports(app_);
  // Just one: the report doPrepOffline sends itself when the total is zero. Two would mean that
  // the end was told twice.
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0].orderid(), "empty");
  EXPECT_EQ(reports[0].progress(), 0);
  EXPECT_EQ(reports[0].total(), 0);
  EXPECT_THAT(log_.Text(), HasSubstr("Job done, persisting state"));
}

TEST_F(OfflineTest, ProgressIsLoggedAtEvery50thTileAndAlwaysSent) {
  OfflineProgress progress(app_);
  app_.events().Take();
  const auto report = [&](int64_t done, int64_t total) {
    pb::PBPrepareOffline status;
    status.set_progress(done);
    status.set_total(total);
    progress.Progress(status);
  };
  // 0 of 0 counts as ended; 0 of 10 is logged as progress, since 0 is a multiple of 50; 7 of 10 is
  // only sent; 50 of 100 is logged and sent.
  report(0, 0);
  report(0, 10);
  report(7, 10);
  report(50, 100);
  EXPECT_EQ(Reports(app_).size(), 4);
  EXPECT_EQ(text::Count(log_.Text(), "Job done, persisting state"), 1);
  // The numbers in the line are progress, failures and, in brackets, the total.
  EXPECT_THAT(log_.Text(), HasSubstr("Progress callback 0/0 (10)"));
  EXPECT_THAT(log_.Text(), HasSubstr("Progress callback 50/0 (100)"));
  EXPECT_THAT(log_.Text(), testing::Not(HasSubstr("Progress callback 7/")));
}

TEST_F(OfflineTest, ALogoutDuringAPreparationEndsIt) {
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, mapVM(app_, kJobs, kStands, kJobId));
  // Holds back one tile request, so that the preparation is surely under way when the logout
  // comes. Without the wait below, the logout might come before it had begun.
  maps_.server().Inject(standin::Fault::Stall().Times(1));
  auto preparing = task::Async([&] { return doPrepOffline(app_, kJobId, map); });
  maps_.server().AwaitStalled();
  app_.env().clearLoggedInRuntimeState();
  // After the logout this may fail in its own way; it must only not end in a crash.
  EXPECT_THAT(prepOffline(app_, kJobs, kStands, kJobId), testing::Not(FailsWith("crash")));
  // Must come before Get, which waits for the preparation and would otherwise wait for the held
  // request.
  maps_.server().ReleaseStalled();
  EXPECT_OK(preparing.Get());
}

TEST(Heights, AtAPointAndAlongAGeometry) {
  standin::ElevationService service;
  // The ground rises one metre per kilometre eastwards, so x = 300000 lies at 300 m.
  service.SetTerrain([](double x, double) { return 0.001 * x; });
  FakeClock clock;
  clock.SkipSleeps();
  const elevation::Client heights = service.NewClient(clock);
  const results::FloatResult point = Elevation25833(heights, 300'000, 6'700'000);
  ASSERT_EQ(point.Failure, "");
  EXPECT_NEAR(point.Success, 300, 0.5);

  fixture::App app;
  ASSERT_OK_AND_ASSIGN(const std::string bytes,
                       ElevationForEsriGeometry_PBElevation(
                           app, heights, R"({"paths": [[[300000, 6700000], [300100, 6700000]]]})"));
  ASSERT_OK_AND_ASSIGN(const auto profile, wire::Decode<pb::PBElevation>(bytes));
  // The line has two points, so more than two results show that heights are also taken between
  // them. It runs 100 m east and rises 0.1 m, hence a slope above zero.
  EXPECT_GT(profile.results_size(), 2);
  EXPECT_GT(profile.percent(), 0);

  for (const char* bad : {"", "{", "[]", "{\"x\": \"a\"}", "\xff"}) {
    EXPECT_FALSE(ElevationForEsriGeometry_PBElevation(app, heights, bad)) << bad;
  }
  // A service that is down must give a failure text, not a height of zero that could pass for a
  // real one.
  service.server().SetDown(true);
  EXPECT_THAT(Elevation25833(heights, 300'000, 6'700'000).Failure,
              StartsWith("Height calculation failed: "));
}

}  // namespace
}  // namespace ovra::jobmap
