#include "planner/identify/identify.h"

#include <gmock/gmock.h>

#include <thread>

#include "base/value/json.h"
#include "testing/app/layers.h"
#include "testing/check/check.h"
#include "testing/forestplan/forest_plan_service.h"
#include "testing/map_services/vector_front.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"
#include "testing/stand_volumes/stand_volumes.h"

namespace ovra::planner {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kStands[] = "UMPPlantingGeom";
constexpr double kX = 300'050, kY = 6'700'050;

// The layers of stands, as stand identify reads them, for each stand in a list.
std::vector<std::string> Stands(const ByteResult& answer) {
  if (!answer.Failure.empty()) return {answer.Failure};
  std::vector<std::string> stands;
  for (const Value& stand : ParseJson(answer.Bytes).value().AsList()) {
    stands.push_back(stand.Get("layerName").AsText() + " " + stand.Get("title").AsText());
  }
  return stands;
}

// Ulvmark's map has the vector layers of its built-in stand layers.
class PlannerIdentifyTest : public ::testing::Test {
 protected:
  PlannerIdentifyTest() {
    app_.Put(kStands, "stand-1", {{"_parentGlobalId", "job-1"}},
             fixture::Rectangle({300'000, 6'700'000}, 100, 100));
    front_.AddFeature("umbestand",
                      {.attributes = {{"best_nr", "7"}, {"hogstklasse", "4"}, {"volumtot", "310"}},
                       .x = 300'000,
                       .y = 6'700'000});
    app_.Update([](PlannerState& state) {
      auto trade = std::make_shared<standin::InMemoryPlannerClient>();
      trade->SetCachedToken(std::make_shared<standin::TradeToken>());
      state.sdClient = std::move(trade);
    });
  }

  standin::VectorFront front_;
  standin::ForestPlanService plans_;
  standin::StandVolumes volumes_;
  const ScopedSettings settings_{[this](Settings& s) {
    s.Maps.ForestPlanWms = plans_.url();
    s.Servers.OqAuthPrefix = "hello";
    s.Servers.OqAuthKey = "6B6c316e";
  }};
  fixture::PlannerApp app_{
      {.org_config = Sprintf(R"({"sync": {"orgPrefix": "UM"}, "map": {"layers": [
          {"name": "umbestand", "type": "vector", "URL": "%s"},
          {"name": "SR16OQ", "type": "vector", "URL": "%s"},
          {"name": "UMPPlantingGeom", "type": "polygon", "alias": "Planting"}]}})",
                             front_.LayerUrl("umbestand"), front_.LayerUrl("SR16OQ")),
       .app_config = Sprintf(R"({"name": "Planner", "sr16volsURL": "%s"})", volumes_.url())}};
};

TEST_F(PlannerIdentifyTest, TheMapIdentifyLeavesTheStandLayersToTheStandIdentify) {
  std::vector<std::string> layers = {"UMStand", "Mitt bestand", "SR16OQ", "Aldersklasseriskog",
                                     kStands};
  app_.events().Take();
  const StringResult started =
      Identify(app_.env(), app_.state(), layers, kX, kY, 300, 25833, /*wait=*/true);
  ASSERT_EQ(started.Failure, "");
  EXPECT_THAT(layers, ElementsAre(kStands));
  std::vector<pb::PBIdentifyCallback> results;
  for (const pb::PBCallback& event : app_.events().Take()) {
    if (event.has_identifyresult()) results.push_back(event.identifyresult());
  }
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0].identifysession(), started.Success);
  EXPECT_EQ(results[0].layername(), "Planting");  // Its alias on the organisation's map.
  ASSERT_TRUE(results[0].has_ags()) << results[0].failure();
  ASSERT_EQ(results[0].ags().features_size(), 1);

  std::vector<std::string> only_stands = {"SR16OQ"};
  EXPECT_EQ(Identify(app_.env(), app_.state(), only_stands, kX, kY, 300, 25833, true).Failure, "");
  EXPECT_THAT(only_stands, IsEmpty());
  EXPECT_EQ(Identify(app_.env(), app_.state(), layers, kX, kY, 300, 3857, true).Failure,
            "Kartoppslag feilet. ugyldig WKID 3857");
}

TEST_F(PlannerIdentifyTest, StandsOnAndOfflineByTheBuiltInList) {
  // Offline Ulvmark's built-in layers all need the network.
  EXPECT_EQ(IdentifyStand(app_.env(), app_.state(), kX, kY, 25833, false).Bytes, "[]");
  EXPECT_EQ(front_.server().RequestCount(), 0U);

  plans_.AddStand({.area = {kX - 200, kY - 200, kX + 200, kY + 200},
                   .info = {{"teig_best_nr", "2-9"}, {"hogstkl_verdi", "3"}}});
  volumes_.SetRates({{"grandominert", 100}});
  const ByteResult online = IdentifyStand(app_.env(), app_.state(), kX, kY, 25833, true);
  ASSERT_THAT(Stands(online), ElementsAre("umbestand Best: 7, hk: 4, vol: 310",
                                          ::testing::StartsWith("Hogstklasser B")));
  const Value stands = ParseJson(online.Bytes).value();
  EXPECT_EQ(stands.AsList()[1].Get("standNum"), "9");
  EXPECT_EQ(stands.AsList()[1].Get("hogstklasse"), 3.0);
  EXPECT_EQ(stands.AsList()[1].Get("percGran"), 100.0);
  EXPECT_EQ(volumes_.server().RequestCount(), 1U);

  // A configured list of the organisation's own stand collection answers offline too.
  app_.Update([](PlannerState& state) {
    auto config = std::make_shared<pb::Config>(*state.orgConfig);
    pb::ConfigMapIdentifyConfig& own = *config->mutable_map()->add_identifyconfig();
    own.set_identifier(kStands);
    own.set_layertype("feature");
    own.set_titlesourcetemplate("Bestand {{_parentGlobalId}}");
    state.orgConfig = std::move(config);
  });
  EXPECT_THAT(Stands(IdentifyStand(app_.env(), app_.state(), kX, kY, 25833, false)),
              ElementsAre("UMPPlantingGeom Bestand job-1"));
  EXPECT_EQ(IdentifyStand(app_.env(), app_.state(), kX, kY, 3857, false).Failure,
            "oppslag mot bestand feilet: ugyldig WKID 3857");
}

TEST_F(PlannerIdentifyTest, AnswersTheIdentifysQuestionsAndConvertsScales) {
  const PlannerLocalIdentifySource local(app_.env(), app_.state());
  EXPECT_TRUE(local.HasCollection(kStands));
  EXPECT_FALSE(local.HasCollection("UMNothing"));
  EXPECT_EQ(local.AliasForCollection(kStands), "Planting");
  EXPECT_EQ(local.AliasForCollection("UMNothing"), "UMNothing");
  EXPECT_THAT(local.GetFeaturesForPoint({.X = kX, .Y = kY}, std::nullopt, "Hogstklasser (UM)", 10),
              FailsWith("use dedicated api for identify Hogstklasser (UM)"));

  app_.sync().matrikkel().AddUnit({.knr = "3001",
                                   .gnr = 5,
                                   .bnr = 12,
                                   .title = "Lia",
                                   .first_name = "Åse",
                                   .last_name = "Lie",
                                   .x = 300'000,
                                   .y = 6'700'000});
  app_.Update([&](PlannerState& state) {
    auto config = std::make_shared<appconfig::Config>(*state.appConfig);
    config->SyncServerRoot = app_.sync().url();
    state.appConfig = std::move(config);
  });
  ASSERT_OK_AND_ASSIGN(const auto units, IdentifyMatrikkelQuery(app_.env(), app_.state(), "Eiendom",
                                                                {.X = kX, .Y = kY}));
  ASSERT_EQ(units.size(), 1U);
  EXPECT_EQ(units[0].title(), "Lia");
  EXPECT_EQ(units[0].globalid(), "matrikkel-3001-5-12-0-Lia");
  ASSERT_EQ(units[0].attributes_size(), 1);
  EXPECT_EQ(units[0].attributes(0).value(), "Åse Lie");

  EXPECT_EQ(LevelForScale(1e12, false), 0);
  EXPECT_EQ(LevelForScale(0, false), 0);
  const int64_t raster = LevelForScale(10'000, false);
  const int64_t vector = LevelForScale(10'000, true);
  EXPECT_GT(raster, 0);
  EXPECT_GT(vector, 0);
  EXPECT_GT(LevelForScale(2'500, false), raster);
}

TEST(IdentifyWithoutALogin, FailsClearly) {
  PlannerEnv env(nullptr);
  const auto state = std::make_shared<PlannerState>();
  std::vector<std::string> layers = {"Bestand", "Planting"};
  EXPECT_EQ(Identify(env, state, layers, 300'000, 6'700'000, 300, 25833, true).Failure,
            "Kartoppslag feilet. mangler server konfig no caching proxy");
  EXPECT_THAT(layers, ElementsAre("Planting"));
  EXPECT_THAT(IdentifyStand(env, state, 300'000, 6'700'000, 25833, true).Failure,
              ::testing::StartsWith("oppslag mot bestand feilet: "));
  EXPECT_FALSE(IdentifyMatrikkelQuery(env, state, "Eiendom", {.X = 300'000, .Y = 6'700'000}));
  const PlannerLocalIdentifySource local(env, state);
  EXPECT_FALSE(local.HasCollection("Planting"));
  EXPECT_EQ(local.AliasForCollection("Planting"), "Planting");
  EXPECT_FALSE(
      local.GetFeaturesForPoint({.X = 300'000, .Y = 6'700'000}, std::nullopt, "Planting", 10));
}

}  // namespace
}  // namespace ovra::planner
