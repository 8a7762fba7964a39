/*
 * Tests the conversion of locations on plain values, and the reload against a local collection
 * with a test sync server. Reload() wraps two fixed lists as sources, so a test states what the
 * older interface lists and then reads the collection back by column. Successive reloads in one
 * test share the database, so each starts from what the one before left.
 */
#include "rireroro/supplypoints/supplypoints.h"

#include "geo/reproj/reproj.h"
#include "schema/json/message_json.h"
#include "store/features/database.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/registry/registry.h"
#include "testing/sync/sync_server.h"

namespace ovra::supplypoints {
namespace {

using rireroro::SDRetroLocalLocation;
using rireroro::SDRetroSupplyPoint;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

SDRetroLocalLocation At(std::optional<std::string> id, std::string name = "", double lat = 60,
                        double lon = 10) {
  return {.GeoPositionID = std::move(id),
          .GeoRelType = "PICKUP",
          .Latitude = lat,
          .Longitude = lon,
          .Name = std::move(name)};
}

SDRetroSupplyPoint Point(std::string group, SDRetroLocalLocation pickup,
                         SDRetroLocalLocation turning) {
  return {.GroupID = std::move(group),
          .PickupPoint = std::move(pickup),
          .TurningPoint = std::move(turning)};
}

// Joins id and group: "a/g1" is location "a" from supply point "g1", and "c/" is a local location
// without a group.
std::vector<std::string> Ids(const std::vector<RireroroLocation>& locations) {
  std::vector<std::string> ids;
  for (const auto& l : locations) ids.push_back(l.Attributes.GlobalId + "/" + l.Attributes.GroupID);
  return ids;
}

TEST(Locations, EachGeopositionGivesOneFeature) {
  // In the third case "b" is already there from the supply point and keeps "g1", the first "c" is
  // added, the second is found again and the location without an id is skipped, which leaves
  // "a/g1", "b/g1" and "c/".
  const struct {
    std::string name;
    std::vector<RetroSource> sources;
    std::vector<std::string> ids;
  } cases[] = {
      {"pickup and turning",
       {rireroro::SDRetroSupplyPoints{Point("g1", At("a"), At("b"))}},
       {"a/g1", "b/g1"}},
      {"one position for both",
       {rireroro::SDRetroSupplyPoints{Point("g1", At("a"), At("a"))}},
       {"a/g1"}},
      {"a local location given by a point",
       {rireroro::SDRetroSupplyPoints{Point("g1", At("a"), At("b"))},
        rireroro::SDRetroLocalLocations{At("b"), At("c"), At("c"), At(std::nullopt)}},
       {"a/g1", "b/g1", "c/"}},
      // Without a position there is no global id to save it under.
      {"no position",
       {rireroro::SDRetroSupplyPoints{Point("g1", At(std::nullopt), At("")),
                                      Point("g2", At("d"), At(std::nullopt))}},
       {"d/g2"}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Ids(NewRireroroLocations("co-1", c.sources)), c.ids) << c.name;
}

TEST(Locations, ALocationIsAPointInMetres) {
  const RireroroLocation location = NewRireroroLocation("co-1", At("a", "Vei", 60, 10), "g");
  const reproj::XY xy = reproj::Project4326To25833(10, 60);
  EXPECT_EQ(location.Geometry.X, xy.x);
  EXPECT_EQ(location.Geometry.Y, xy.y);
  // A check that does not rest on the projection call above: latitude 60 lies about 6.65 million
  // metres north of the equator, and swapped coordinates would fall far below.
  EXPECT_GT(location.Geometry.Y, 6.6e6);
  EXPECT_EQ(location.Geometry.SpatialReference.Wkid, 0);
  EXPECT_EQ(location.WKID(), 25833);
  EXPECT_TRUE(location.HasGeometry());
  EXPECT_EQ(location.GetAttributes(), (ValueMap{{"_orderId", "co-1"},
                                                {"_headId", "co-1"},
                                                {"_globalId", "a"},
                                                {"name", "Vei"},
                                                {"_type", "PICKUP"},
                                                {"_groupId", "g"}}));
}

class ReloadTest : public ::testing::Test {
 protected:
  static constexpr char kCollection[] = "ABSupplyPoints";

  ReloadTest() {
    featurelayer::FeatureLayerInfo layer =
        fixture::LayerWith({{"_orderId"}, {"_headId"}, {"name"}, {"_type"}, {"_groupId"}});
    layer.GeometryType = "esriGeometryPoint";
    sync_.SetLayer(kCollection, layer);
    // The reload finds an order's features through the index on this attribute, so it is made
    // before the first Reload().
    registry_.Add(kCollection)->db().CreateAttributeIndexForFieldName("_orderId").value();
    // "ABOther" comes first but belongs to another app feature and has no database here, so a
    // reload that ignored the feature name would fail.
    config_ = ParseJson<pb::Config>(R"({"sync": {"collections": [
        {"name": "ABOther", "appFeature": "Ordre"},
        {"name": "ABSupplyPoints", "appFeature": "SupplyPoints"}]}})")
                  .value();
  }

  Status Reload(std::vector<SDRetroSupplyPoint> points, rireroro::SDRetroLocalLocations locals,
                const tradeclient::OptParms& parms = std::nullopt) {
    // The lists are copied into the lambdas, while `modes_` is reached through `this`. Only the
    // supply-points source records its mode, so a reload that gets that far adds one entry.
    const RetroSources sources{.supply_points = [&, points](const tradeclient::ReqParms& used)
                                   -> Result<rireroro::SDRetroSupplyPoints> {
                                 modes_.push_back(used.Mode);
                                 return points;
                               },
                               .local_locations = [locals](const tradeclient::ReqParms&)
                                   -> Result<rireroro::SDRetroLocalLocations> { return locals; }};
    return ReloadRetroFeatures(config_, *registry_, "co-1", "_orderId", sources, parms);
  }

  std::map<std::string, Value> Column(std::string_view name) const {
    return registry_.Column(kCollection, name);
  }

  // Declared before the registry, which is constructed with it and is therefore destroyed first.
  standin::SyncServer sync_;
  fixture::Registry registry_{sync_};
  pb::Config config_;
  std::vector<std::string> modes_;
};

TEST_F(ReloadTest, TheOrdersFeaturesFollowTheOlderInterface) {
  ASSERT_OK(Reload({Point("g1", At("a", "Første"), At("b"))}, {At("c", "Lokal")}));
  EXPECT_EQ(Column("name"), (std::map<std::string, Value>{
                                {"a", Value("Første")}, {"b", Value("")}, {"c", Value("Lokal")}}));
  EXPECT_EQ(Column("_groupId")["c"], Value(""));
  EXPECT_THAT(modes_, ElementsAre("ReadWebUpdateCache"));

  // "b" is gone and "a" renamed; the given parameters are used.
  ASSERT_OK(Reload({Point("g1", At("a", "Ny"), At(std::nullopt))}, {At("c")},
                   tradeclient::ReqParms{.Mode = "CacheOnly"}));
  // "c" now has an empty name because At("c") gives none: a row that stays listed is overwritten,
  // not kept.
  EXPECT_EQ(Column("name"), (std::map<std::string, Value>{{"a", Value("Ny")}, {"c", Value("")}}));
  EXPECT_THAT(modes_, ElementsAre("ReadWebUpdateCache", "CacheOnly"));
  // The deletes are sent by the next sync.
  registry_->Sync({});
  // Only "b" went through SetDeleted(); "a" and "c" were written again under their ids, with no
  // delete first.
  EXPECT_THAT(sync_.Deletes(kCollection), ElementsAre("b"));
  EXPECT_EQ(sync_.Attribute(kCollection, "a", "name"), Value("Ny"));

  // Two empty lists are a valid answer, not a failure, so the remaining "a" and "c" are removed.
  ASSERT_OK(Reload({}, {}));
  EXPECT_THAT(Column("name"), IsEmpty());
}

TEST_F(ReloadTest, FailuresAreAnswered) {
  // These sources hold no functions to call; the missing collection is answered before either is
  // needed.
  EXPECT_THAT(ReloadRetroFeatures(pb::Config(), *registry_, "co-1", "_orderId", {}, std::nullopt),
              FailsWith("missing supply points collection in config"));
  // The null second source shows that a failed first fetch ends the reload, since calling it would
  // throw.
  const RetroSources failing{
      .supply_points = [](const tradeclient::ReqParms&) -> Result<rireroro::SDRetroSupplyPoints> {
        return Errorf("unexpected status 502");
      },
      .local_locations = nullptr};
  EXPECT_THAT(ReloadRetroFeatures(config_, *registry_, "co-1", "_orderId", failing, std::nullopt),
              FailsWith("unexpected status 502"));
  // The configuration still names the collection, so the failure comes from the registry lookup,
  // before the sources are read.
  ASSERT_OK(registry_->RemoveSyncDatabase(kCollection));
  EXPECT_THAT(Reload({}, {}), FailsWith("db for 'ABSupplyPoints' not found"));
}

}  // namespace
}  // namespace ovra::supplypoints
