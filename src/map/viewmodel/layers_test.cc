#include "map/viewmodel/layers.h"
#include "base/http/loopback.h"

#include "schema/json/message_json.h"
#include "testing/check/check.h"

namespace ovra::mapmodel {
namespace {

using ::testing::ElementsAre;
using ::testing::Key;

pb::PBMapViewModel Map() {
  return ParseJson<pb::PBMapViewModel>(R"({
    "BaseLayers": [{"Name": "Topo", "IdentifyDisabled": true}],
    "VectorLayers": [{"Name": "Plan", "Url": "http://localhost:1/vt/plan", "SortIndex": 30}],
    "RasterLayers": [{"Name": "Vern", "Alias": "Verneområder", "SortIndex": 20}],
    "WmtsLayers": [{"Name": "Foto", "SortIndex": 99}],
    "FeatureLayers": [
      {"Name": "Job", "Url": "http://localhost:2/Job", "SortIndex": 10},
      {"Name": "Remote", "Url": "https://a.invalid", "SortIndex": 10},
      {"Name": "Note", "Url": "http://localhost:2/Note", "SortIndex": 10}],
    "AddFeatures": [{"Collection": "Note"}]})")
      .value();
}

TextList FeatureLayerNames(const pb::PBMapViewModel& map) {
  TextList names;
  for (const auto& layer : map.featurelayers()) names.push_back(layer.name());
  return names;
}

TEST(LayersTest, ShowsIdentifyTheLayersInDrawingOrder) {
  EXPECT_THAT(IdentifyLayerNames(Map()), ElementsAre("Job", "Remote", "Note", "Vern", "Plan"));
  EXPECT_TRUE(IsIdentifyDisabled(Map(), "Topo"));
  EXPECT_FALSE(IsIdentifyDisabled(Map(), "Vern"));

  const auto config = MapConfigOf(std::make_shared<pb::PBMapViewModel>(Map()), "1");
  EXPECT_EQ(config->GetLayer("Vern")->GetAlias(), "Verneområder");
  EXPECT_FALSE(config->GetLayer("Foto"));
  EXPECT_TRUE(config->IsVector("Plan"));
  EXPECT_FALSE(config->IsVector("Vern"));
  EXPECT_FALSE(MapConfigOf(nullptr, "")->GetLayer("Vern"));
}

TEST(LayersTest, AddsFeatureLayers) {
  pb::PBMapViewModel map = Map();
  const pb::PBMapViewModelLayer& added = AddLocalFeatureLayer(map, "Job", "a='b'", 5000);
  EXPECT_EQ(added.sortindex(), 31);
  EXPECT_EQ(added.url(), http::LoopbackOrigin(5000) + "/Job");

  for (const int position : {-1, 5, 4, 1}) {
    pb::PBMapViewModelLayer layer;
    layer.set_name(std::to_string(position));
    InsertFeatureLayer(map, layer, position);
  }
  EXPECT_THAT(FeatureLayerNames(map), ElementsAre("Job", "1", "Remote", "Note", "Job", "4"));
  EXPECT_THAT(FeatureLayersForName(map, "Job"), ElementsAre(Key(0), Key(4)));
}

TEST(LayersTest, RemovesLayers) {
  const auto left = [](bool keep_add_feature_layers, const orgconfig::KeepChecker& keep) {
    pb::PBMapViewModel map = Map();
    RemoveLocalhostLayers(map, keep_add_feature_layers, keep);
    return FeatureLayerNames(map);
  };
  EXPECT_THAT(left(false, nullptr), ElementsAre("Remote"));
  EXPECT_THAT(left(true, nullptr), ElementsAre("Remote", "Note"));
  EXPECT_THAT(left(false, [](auto name) { return name == "Job"; }), ElementsAre("Job", "Remote"));

  pb::PBMapViewModel map = Map();
  RemoveVectorLayers(map, "/other");
  EXPECT_EQ(map.vectorlayers_size(), 1);
  RemoveVectorLayers(map, "/plan");
  EXPECT_EQ(map.vectorlayers_size(), 0);
}

}  // namespace
}  // namespace ovra::mapmodel
