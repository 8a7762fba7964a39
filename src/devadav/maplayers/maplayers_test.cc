/*
 * Checks how collection layers are stacked, replaced and announced to the feature server, and how
 * base layers are ordered. The layer tests run against the feature server of the fixture's login,
 * so the fixture's state decides what a call can do, and clearing that login is how the case
 * without a server is reached. The base layer test needs nothing but a map.
 */
#include <gmock/gmock.h>

#include "base/http/loopback.h"
#include "devadav/maplayers/base_layers.h"
#include "devadav/maplayers/local_layers.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::maplayers {
namespace {

using testing::ElementsAre;

TextList Names(const auto& layers) {
  TextList names;
  for (const pb::PBMapViewModelLayer& layer : layers) names.push_back(layer.name());
  return names;
}

TEST(LocalLayers, EachGoesOnTop) {
  fixture::App app;
  ags::FeatureServer& server = *app.env().login()->FeatureServer;
  ASSERT_OK(server.Start());

  pb::PBMapViewModel map;
  // The result is dereferenced at once, which holds only while the login is in place; the end of
  // this test gets null from the same call.
  const pb::PBMapViewModelLayer& first = *AddFeatureLayers(app, "UMStand", "", map);
  EXPECT_EQ(first.url(), http::LoopbackOrigin(server.Port()) + "/UMStand");
  EXPECT_EQ(first.alias(), "UMStand");
  EXPECT_EQ(first.sortindex(), 0);
  EXPECT_EQ(first.minscale(), 2'560'000);
  EXPECT_EQ(first.maxscale(), 156.25);

  // A raster layer at 20 is the highest on the map, so the next feature layer gets 21. Counting
  // feature layers alone would give 1.
  map.add_rasterlayers()->set_sortindex(20);
  const pb::PBMapViewModelLayer& second = *AddFeatureLayers(app, "UMVei", "Veier", map, "a = 1");
  EXPECT_EQ(second.alias(), "Veier");
  EXPECT_EQ(second.definitionexpression(), "a = 1");
  EXPECT_EQ(second.sortindex(), 21);

  app.env().clearLoggedInRuntimeState();
  EXPECT_EQ(AddFeatureLayers(app, "UMStand", "", map), nullptr);
}

TEST(LocalLayers, AForestOwnersCollectionsReplaceTheFilteredOnes) {
  fixture::App app({.registry = [](auto&, appstate::Login& login, auto&) {
    // UMSluttrapport stands in a configuration that is SyncOnly, so its filtered layer keeps its
    // place. HVLinjer is in the other one: its old layer goes, and a new one follows HVPunkt at
    // the end.
    login.allAccessConfigs = {{.Collections = {"UMSluttrapport"}, .SyncOnly = true},
                              {.Collections = {"HVPunkt", "HVLinjer"}}};
  }});
  pb::PBMapViewModel map;
  for (const char* name : {"UMSluttrapport", "HVLinjer", "UMStand"}) {
    AddFeatureLayers(app, name, "", map, "a = 1");
  }
  applyCustomForestOwnerFeatureLayers(app, map);
  EXPECT_THAT(Names(map.featurelayers()),
              ElementsAre("UMSluttrapport", "UMStand", "HVPunkt", "HVLinjer"));
  // The empty filter proves that this is the new layer, since the old HVLinjer had "a = 1".
  EXPECT_EQ(map.featurelayers(3).definitionexpression(), "");
  EXPECT_EQ(map.featurelayers(3).alias(), "HVLinjer");
}

TEST(LocalLayers, TheServerLearnsWhatTheLayersReadOfEachCompanyThatHasAConfiguration) {
  fixture::App app;
  app.servers().PutOrgConfig("UM", R"({"map": {"layers": [
      {"name": "UMStand", "type": "polygon", "rendering": {"includeFields": ["bestand_str"]}}]}})");
  const ags::FeatureServer& server = *app.env().login()->FeatureServer;
  const fixture::LogCapture logged;
  setupFeatureServer(app);
  EXPECT_THAT(server.GetIncludeFields(),
              ElementsAre(testing::Pair("UMStand", ElementsAre("bestand_str"))));
  EXPECT_THAT(logged.Text(), testing::HasSubstr("Unable to get config for prefix '"));

  // Before the job collection is open the server holds fields for UMStand alone; once it is open,
  // the same call registers its fields too.
  app.Open(fixture::kJobs);
  setupFeatureServer(app);
  EXPECT_EQ(server.IncludeFieldsOf(fixture::kJobs).size(), 34U);
}

TEST(BaseLayers, MapsComeFirstAndPhotographsLast) {
  pb::PBMapViewModel map;
  for (const auto& [name, alias] : {std::pair("kart", "Flyfoto"),
                                    {"b", "Nibio"},
                                    {"ORTO", " "},
                                    {"d", "Topografisk kart"},
                                    {"e", ""},
                                    {"f", "Fotokart"}}) {
    pb::PBMapViewModelLayer& layer = *map.add_baselayers();
    layer.set_name(name);
    layer.set_alias(alias);
  }
  // The alias outweighs the name: "kart" goes to the back for its alias "Flyfoto", while a blank
  // alias leaves "ORTO" to be judged by name. "Fotokart" counts as a map, and "b" and "e", which
  // match neither way, keep their order in between.
  prioritizeTopoBaseLayer(map);
  EXPECT_THAT(Names(map.baselayers()), ElementsAre("d", "f", "b", "e", "kart", "ORTO"));
}

}  // namespace
}  // namespace ovra::maplayers
