/*
 * Runs identifies against a fixture app and checks both the answers that reach the host and the
 * choice of map and layers behind them. A test first puts a map into the app's environment, either
 * by building one with mapVM or by setting a record made by MapWith, since Identify takes its
 * layers from there. It then calls Identify and reads the answers from the app's event queue.
 * Taking events removes them from the queue, so events from the preparation have to be taken
 * before the identify whose answers are counted.
 */
#include "devadav/jobmap/identify.h"

#include <gmock/gmock.h>

#include "base/task/for_each.h"
#include "devadav/joblayer/rewriter.h"
#include "devadav/jobmap/job_map.h"
#include "map/viewmodel/layers.h"
#include "store/ags/feature_server.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/check/log_capture.h"

namespace ovra::jobmap {
namespace {

using fixture::kInsideStand;
using fixture::kJobId;
using fixture::kJobs;
using fixture::kStands;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The answers that reached the host, by layer: the titles found, or "-" for nothing.
std::map<std::string, std::string> Answers(fixture::App& app) {
  // A layer that answers twice has both answers joined under its name, so a repeated answer shows
  // up as "road-1 road-1 " and fails the comparison. A layer that sent nothing has no key at all.
  std::map<std::string, std::string> answers;
  for (const pb::PBCallback& event : app.events().Take()) {
    if (!event.has_identifyresult()) continue;
    const pb::PBIdentifyCallback& result = event.identifyresult();
    std::string& found = answers[result.layername()];
    if (!result.has_ags()) found += "-";
    for (const auto& feature : result.ags().features()) found += feature.globalid() + " ";
  }
  return answers;
}

// The record has a map and nothing else: collection, sub collection and job id keep their
// defaults.
appstate::CurrentJob MapWith(std::initializer_list<std::pair<std::string, std::string>> layers) {
  pb::PBMapViewModel map;
  for (const auto& [name, url] : layers) {
    pb::PBMapViewModelLayer& layer = *map.add_featurelayers();
    layer.set_name(name);
    layer.set_url(url);
  }
  return {.PBMap = std::make_shared<const pb::PBMapViewModel>(std::move(map))};
}

// UMVei comes from the organisation's config and is the one requested layer expected to answer.
// The job's own layer is on the map with identify disabled, and "Elsewhere" is not on the map.
TEST(Identify, OnAJobMapSkipsTheJobsOwnLayersAndTrackLogAndFindsInTheOthers) {
  constexpr char kScarifying[] = "UMPMarkberedningGeom";
  fixture::App app;
  app.servers().PutOrgConfig("UM", R"({"map": {"layers": [{"name": "UMVei", "type": "point"}]}})");
  app.Put(kJobs, "job-2", {{"_job_nrs", "2 (Markberedning)"}}, kInsideStand);
  app.Put(kScarifying, "stand-2", {{"_parentGlobalId", "job-2"}},
          fixture::Rectangle(fixture::kStandCorner, 100, 100));
  app.Put("UMVei", "road-1", {}, kInsideStand);
  app.Put("UMSporlogg", "log-1", {}, kInsideStand);
  // Besides returning the map, mapVM stores it as the current job, which is where Identify finds
  // it.
  ASSERT_OK(mapVM(app, kJobs, kScarifying, "job-2"));
  app.events().Take();

  // With wait set, every answer is in the queue before Answers reads it, so no polling is needed.
  const results::StringResult session =
      Identify(app, {.Values = {kScarifying, "UMSporlogg", "UMVei", "Elsewhere"}}, kInsideStand.x,
               kInsideStand.y, 500, 25833, /*wait=*/true);
  ASSERT_EQ(session.Failure, "");
  EXPECT_EQ(session.Success.size(), 36U);
  EXPECT_THAT(Answers(app), ElementsAre(testing::Pair("UMVei", "road-1 ")));
  EXPECT_EQ(app.env().lastIdentifyPoint.Load().x, kInsideStand.x);
}

TEST(Identify, KeepsTheMapsOrderWithDoneWorkLast) {
  appstate::CurrentJob job = MapWith({{"UMDoneWork", "http://127.0.0.1:1/UMDoneWork"},
                                      {"UMVei", "http://127.0.0.1:1/UMVei"},
                                      {"UMStand", "http://127.0.0.1:1/UMStand"},
                                      {"Off", "http://127.0.0.1:1/Off"}});
  auto* map = const_cast<pb::PBMapViewModel*>(job.PBMap.get());
  map->mutable_featurelayers(3)->set_identifydisabled(true);
  // The map's order decides, not the request's: UMDoneWork is first on the map but moves to the
  // end, "Off" has identify disabled, and "Gone" is not on the map.
  EXPECT_THAT(FilterIdentifyLayers(job, {"UMStand", "Off", "UMDoneWork", "UMVei", "Gone"}),
              ElementsAre("UMVei", "UMStand", "UMDoneWork"));
  // Without a map there is nothing to filter or sort by, so the names come back in the order
  // requested.
  EXPECT_THAT(FilterIdentifyLayers({}, {"b", "a"}), ElementsAre("b", "a"));
  // The overlap counts "Off" too, although identify is disabled for it: UMVei and Off are on the
  // map and Gone is not, which makes 2.
  EXPECT_EQ(identifyLayerOverlap(job, {"UMVei", "Off", "Gone"}), 2);
  EXPECT_EQ(identifyLayerOverlap(job, {}), 0);
  EXPECT_EQ(identifyLayerOverlap(std::nullopt, {"UMVei"}), 0);
}

TEST(Identify, TheOverviewMapAnswersForItsOwnLayers) {
  fixture::App app;
  const fixture::LogCapture logged;
  // With neither a current job nor an overview map set, there is no record to fall back on.
  EXPECT_FALSE(currentForIdentify(app, {"a"}));

  app.env().currentJob.Set(MapWith({{"UMStand", ""}}));
  app.env().overviewMapContext.Set(MapWith({{"UMRAravadaded", ""}}));
  const auto chosen = currentForIdentify(app, {"UMRAravadaded"});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->PBMap->featurelayers(0).name(), "UMRAravadaded");
  EXPECT_THAT(logged.Text(), HasSubstr("using overview map context"));

  // Both maps have a requested layer here, and the job's map wins.
  EXPECT_EQ(currentForIdentify(app, {"UMStand", "UMRAravadaded"})->PBMap->featurelayers(0).name(),
            "UMStand");
  // Known to neither: the job's map filters them all out.
  const auto neither = currentForIdentify(app, {"Other"});
  ASSERT_TRUE(neither);
  EXPECT_THAT(FilterIdentifyLayers(*neither, {"Other"}), IsEmpty());
}

TEST(Identify, RefusesOtherSpatialReferencesAndStoresNoPoint) {
  fixture::App app;
  app.env().lastIdentifyPoint.Store({1, 2});
  // Even 25832, the UTM zone next to the accepted 25833, is refused rather than converted.
  for (int64_t wkid : {3857, 0, -1, 25832}) {
    EXPECT_EQ(Identify(app, {.Values = {"a"}}, 10, 20, 100, wkid, true).Failure,
              Sprintf("Ugyldig WKID %v", wkid));
  }
  EXPECT_EQ(app.env().lastIdentifyPoint.Load().x, 1);
  EXPECT_EQ(app.env().lastIdentifyPoint.Load().y, 2);

  // An empty layer list is no error, and the point is still stored. It is stored in metres: 10.5
  // and 60.5 degrees left unprojected would fail both comparisons below.
  ASSERT_EQ(Identify(app, {}, 10.5, 60.5, 100, 4326, true).Failure, "");
  EXPECT_GT(app.env().lastIdentifyPoint.Load().x, 100'000);
  EXPECT_GT(app.env().lastIdentifyPoint.Load().y, 6'000'000);
}

TEST(Identify, AJobPointOnTheOverviewMapHasItsSymbolAndButtons) {
  fixture::App app({.user = fixture::kContractor});
  ags::FeatureServer& server = *app.env().login()->FeatureServer;
  joblayer::InstallRewriter(app, app.env().login()->SyncDbs, server);
  server.AddIncludeFields(kJobs, joblayer::raravadadedIncludeFields());
  // The status listed here is the one that the job below is given, and the job's team number is
  // the contractor's own.
  app.servers().PutOrgConfig("UM", R"({"customConfigObjects":
      {"configCustomSkogkulturGeomStatusToIncludeInVozuVaroraJobsList": ["Tildelt"]}})");
  app.Put(kJobs, kJobId,
          {{"_job_nrs", "1001 (Planting)"},
           {"_UMPPlantingGeom_status", "Tildelt"},
           {"_type", "Standard"},
           {"_workTeamOrgNumPL", fixture::kContractorOrgNum}},
          kInsideStand);
  app.env().overviewMapContext.Set(MapWith({{kJobs, "http://127.0.0.1:1/UMRAravadaded"}}));
  // Both records hold the same map, so the job layer is found whichever of them is chosen.
  app.env().currentJob.Set(*app.env().overviewMapContext.Get());

  ASSERT_EQ(
      Identify(app, {.Values = {kJobs}}, kInsideStand.x, kInsideStand.y, 500, 25833, true).Failure,
      "");
  const std::vector<pb::PBCallback> events = app.events().Take();
  ASSERT_EQ(events.size(), 1);
  const pb::PBIdentifyCallback& result = events[0].identifyresult();
  ASSERT_EQ(result.ags().features_size(), 1);
  const pb::PBAgsIdentifyFeature& job = result.ags().features(0);
  EXPECT_THAT(job.esrisymboljson(), HasSubstr("esriPMS"));
  ASSERT_EQ(job.overviewmapbuttons_size(), 1);
  EXPECT_EQ(job.overviewmapbuttons(0).subcollection(), "UMPPlantingGeom");
}

TEST(Identify, ConcurrentIdentifiesEachAnswer) {
  fixture::App app;
  app.Put("UMVei", "road-1", {}, kInsideStand);
  constexpr int kRuns = 8;
  ASSERT_OK(task::ForEachIndex(
      {}, kRuns,
      [&](const Context&, size_t i) -> Status {
        // Runs 0, 2, 4 and 6 wait for their answers and the other four return at once, so both
        // ways overlap. Each run asks at its own point, up to 7 metres further north.
        const results::StringResult session =
            Identify(app, {.Values = {"UMVei"}}, kInsideStand.x, kInsideStand.y + i, 500, 25833,
                     /*wait=*/i % 2 == 0);
        if (!session.Failure.empty()) return Errorf("%v", session.Failure);
        return {};
      },
      task::WithMaxWorkers(kRuns)));
  // Kept outside the poll because each Take hands over only new events, so the count must add up
  // across polls.
  size_t answered = 0;
  EXPECT_TRUE(Eventually([&] {
    for (const pb::PBCallback& event : app.events().Take()) answered += event.has_identifyresult();
    return answered >= kRuns;
  }));
  // The poll stops at eight or more, so this exact comparison is what catches an answer sent
  // twice.
  EXPECT_EQ(answered, kRuns);
}

}  // namespace
}  // namespace ovra::jobmap
