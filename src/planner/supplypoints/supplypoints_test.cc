#include <thread>

#include "base/task/context.h"
#include "base/value/json.h"
#include "planner/localorders/store.h"
#include "planner/supplypoints/head_features.h"
#include "planner/supplypoints/server_sync.h"
#include "planner/supplypoints/supply_points.h"
#include "testing/check/check.h"
#include "testing/collection/collection.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::plannersupply {
namespace {

using rireroro::SDRetroSupplyPoint;
using rireroro::SDRetroSupplyPoints;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr char kPoints[] = "UMSupplyPoints";
constexpr char kOrders[] = "UMOrdre";

LocalSupplyPoint Point(std::string id, std::string group, std::string type, double x = 600000,
                       double y = 6600000, std::string name = "Velteplass") {
  LocalSupplyPoint point;
  point.Attributes = {.HeadId = "h-1",
                      .GlobalId = std::move(id),
                      .Name = std::move(name),
                      .Type = std::move(type),
                      .GroupID = std::move(group)};
  point.Geometry = {.X = x, .Y = y, .SpatialReference = {.Wkid = 25833}};
  return point;
}

class SupplyPointsTest : public ::testing::Test {
 protected:
  SupplyPointsTest() {
    featurelayer::FeatureLayerInfo layer =
        fixture::LayerWith({{"_orderId"}, {"_headId"}, {"name"}, {"_type"}, {"_groupId"}});
    layer.GeometryType = "esriGeometryPoint";
    app_.sync().SetLayer(kPoints, layer);
    app_.app().servers().PublishLayer(kOrders);
    const auto points =
        app_.app().dbs().AddSyncDatabase({}, {.Collection = kPoints}).value().client;
    points->db().CreateAttributeIndexForFieldName("_headId").value();
    app_.Update([&](planner::PlannerState& state) {
      state.sdClient = client_;
      state.sdCtrl = std::make_shared<fixture::OrderControllerStub>();
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      for (auto [name, feature] : {std::pair{kPoints, "SupplyPoints"}, {kOrders, "Ordre"}}) {
        pb::ConfigSyncCollection* added = config->mutable_sync()->add_collections();
        added->set_name(name);
        added->set_appfeature(feature);
      }
      state.orgConfig = std::move(config);
    });
  }

  // The head's purchase order, stored locally with this order number.
  void StoreOrder(int64_t order_num) {
    purchaseorder::SDPurchaseOrder order;
    order.Head.PurchaseHeadID = "h-1";
    order.Head.OrderNum = order_num;
    ASSERT_EQ(localorders::PersistPurchaseOrderLocally(app_.env(), app_.state(), "h-1",
                                                       ToJson(order).value())
                  .Failure,
              "");
  }
  BoolResult Persist(const LocalSupplyPoints& points) {
    return PersistSupplyPoints(app_.env(), app_.state(), ToJson(points).value());
  }
  LocalSupplyPoints Listed(std::string_view head_id = "h-1") {
    const ByteResult listed = SupplyPointsForHeadID(app_.env(), app_.state(), head_id);
    EXPECT_EQ(listed.Failure, "");
    return ParseJson<LocalSupplyPoints>(listed.Bytes).value();
  }
  std::vector<std::string> Ids(std::string_view head_id = "h-1") {
    std::vector<std::string> ids;
    for (const LocalSupplyPoint& point : Listed(head_id)) {
      ids.push_back(point.Attributes.GlobalId + " " + point.Attributes.GroupID);
    }
    return ids;
  }
  // What the host heard: "COLLECTION +UPDATED -DELETED" per event.
  std::vector<std::string> Updates() {
    std::vector<std::string> shown;
    for (const pb::PBCallback& event : app_.events().Take()) {
      if (!event.has_synccollectionupdate()) continue;
      const auto& update = event.synccollectionupdate();
      std::string line = update.collectionname();
      for (const auto& id : update.updatedids()) line += " +" + id;
      for (const auto& id : update.deletedids()) line += " -" + id;
      shown.push_back(line);
    }
    return shown;
  }
  Result<SyncedSupplyPoints> Sync(bool locked = false) {
    SyncedSupplyPoints synced =
        syncLocalSupplyPointsToServer(app_.env(), app_.state(), "h-1", locked);
    if (!synced.status) return synced.status.error();
    return synced;
  }

  fixture::PlannerApp app_;
  std::shared_ptr<standin::InMemoryPlannerClient> client_ =
      std::make_shared<standin::InMemoryPlannerClient>();
};

TEST_F(SupplyPointsTest, StoresOnlyAPairThatPassesEveryCheck) {
  struct Case {
    std::string name;
    LocalSupplyPoints points;
    std::string failure;
  };
  const LocalSupplyPoint pickup = Point("a", "g", "x");
  const LocalSupplyPoint turn = Point("b", "g", "y");
  const Case cases[] = {
      {"one point", {pickup}, "Ugyldig antall objekter, skal være 2"},
      {"three points", {pickup, turn, turn}, "Ugyldig antall objekter, skal være 2"},
      {"names", {pickup, Point("b", "g", "y", 1, 1, "Annen")}, "Punktene må ha samme navn"},
      {"groups", {pickup, Point("b", "h", "y")}, "Punktene må ha samme gruppe-ID"},
      {"no geometry",
       {pickup, Point("b", "g", "y", 600000, 0)},
       "Begge punktene må ha definert geometri"},
      {"no group", {Point("a", "", "x"), Point("b", "", "y")}, "Uyldig gruppe-ID"},
      {"no first id", {Point("", "g", "x"), turn}, "Ugyldig ID"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Persist(c.points).Failure, c.failure) << c.name;
  }
  EXPECT_THAT(PersistSupplyPoints(app_.env(), app_.state(), "{").Failure,
              HasSubstr("Feil ved deserialisering. "));
  EXPECT_THAT(Ids(), IsEmpty());
  EXPECT_THAT(Updates(), IsEmpty());

  // The second point's id is not checked; the types follow the order whatever they were.
  ASSERT_TRUE(Persist({Point("a", "g", kTurnType), Point("b", "g", kTurnType)}).Success);
  LocalSupplyPoints stored = Listed();
  ASSERT_EQ(stored.size(), 2u);
  std::ranges::sort(stored, {}, [](const auto& p) { return p.Attributes.GlobalId; });
  EXPECT_EQ(stored[0].Attributes.Type, kPickupType);
  EXPECT_EQ(stored[1].Attributes.Type, kTurnType);
  EXPECT_EQ(stored[0].Geometry.X, 600000);
  EXPECT_THAT(Updates(), ElementsAre(std::string(kPoints) + " +a +b"));
}

TEST_F(SupplyPointsTest, CreatesAPairWithATemporaryGroupAndDeletesIt) {
  StoreOrder(0);  // A draft: 0 is no number that the trade system knows.
  ASSERT_TRUE(CreateNewSupplyPoints(app_.env(), app_.state(), "Vei 1", "h-1", 600100, 6600100,
                                    600200, 6600200)
                  .Success);
  const LocalSupplyPoints made = Listed();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].Attributes.GroupID, made[1].Attributes.GroupID);
  EXPECT_TRUE(IsTemporaryGroupId(made[0].Attributes.GroupID));
  EXPECT_EQ(made[0].Attributes.GlobalId.size(), 36u);
  EXPECT_NE(made[0].Attributes.GlobalId, made[1].Attributes.GlobalId);
  const std::vector<rireroroLocationPair> pairs = pairByGroupId(made);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].pickup.Geometry.X, 600100);
  EXPECT_EQ(pairs[0].turn.Geometry.X, 600200);
  Updates();

  // The trade system does not know the order yet: only the local points go.
  const SupplyPointPair pair{.TurningPoint = pairs[0].turn, .PickupPoint = pairs[0].pickup};
  ASSERT_TRUE(DeleteSupplyPoint(app_.env(), app_.state(), ToJson(pair).value()).Success);
  EXPECT_THAT(Ids(), IsEmpty());
  EXPECT_EQ(client_->Calls("DeleteSupplyPoint"), 0);
  EXPECT_THAT(Updates(),
              ElementsAre(std::string(kPoints) + " -" + pair.TurningPoint.Attributes.GlobalId +
                          " -" + pair.PickupPoint.Attributes.GlobalId));
  EXPECT_EQ(DeleteSupplyPoint(app_.env(), app_.state(), "[").Failure.rfind("Ugyldig dataformat", 0),
            0u);
}

TEST_F(SupplyPointsTest, DeletesInTheTradeSystemWhenItKnowsTheOrder) {
  StoreOrder(7);
  ASSERT_TRUE(Persist({Point("a", "sp-1", kPickupType), Point("b", "sp-1", kTurnType)}).Success);
  client_->PutSupplyPoints("h-1", {{.HeadID = "h-1", .GroupID = "sp-1"}});
  const SupplyPointPair pair{.TurningPoint = Point("b", "sp-1", kTurnType),
                             .PickupPoint = Point("a", "sp-1", kPickupType)};

  client_->Fail("DeleteSupplyPoint", Errorf("unexpected status code 503"));
  EXPECT_EQ(DeleteSupplyPoint(app_.env(), app_.state(), ToJson(pair).value()).Failure,
            "Feil ved sletting fra VSYS. unexpected status code 503");
  EXPECT_EQ(Ids().size(), 2u);  // Kept locally too.

  client_->Fail("DeleteSupplyPoint", std::nullopt);
  ASSERT_TRUE(DeleteSupplyPoint(app_.env(), app_.state(), ToJson(pair).value()).Success);
  EXPECT_THAT(client_->SupplyPoints("h-1"), IsEmpty());
  EXPECT_THAT(Ids(), IsEmpty());
}

TEST_F(SupplyPointsTest, PairsOnlyPointsOfDifferentTypes) {
  const LocalSupplyPoints points = {
      Point("t1", "g1", kTurnType), Point("x1", "g2", kPickupType), Point("p1", "g1", kPickupType),
      Point("x2", "g2", kPickupType),  // Same type as x1: no pair.
  };
  const std::vector<rireroroLocationPair> pairs = pairByGroupId(points);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].pickup.Attributes.GlobalId, "p1");
  EXPECT_EQ(pairs[0].turn.Attributes.GlobalId, "t1");

  // Degrees are logged and sent as they are.
  const rireroroLocationPair degrees{.pickup = Point("p", "g", kPickupType, 10.5, 60.1),
                                     .turn = Point("t", "g", kTurnType)};
  const SDRetroSupplyPoint form = degrees.toSupplyPointForVsysCreation();
  EXPECT_EQ(form.Name, "Velteplass");
  EXPECT_EQ(form.GroupID, "g");
  EXPECT_NEAR(form.TurningPoint.Latitude, 59.5, 0.5);
  EXPECT_NEAR(form.TurningPoint.Longitude, 16.8, 0.1);
  EXPECT_FALSE(form.PickupPoint.GeoPositionID);
}

TEST_F(SupplyPointsTest, TakesOverATemporaryGroupOnlyByAUniqueName) {
  const LocalSupplyPoint pickup = Point("p", "1700000000000000000", kPickupType, 1, 1, " Vei 1 ");
  const SDRetroSupplyPoints one = {{.GroupID = "sp-1", .Name = "vei 1"}};
  EXPECT_EQ(supplyPointForTemporaryGroup(one, &pickup)->GroupID, "sp-1");
  EXPECT_FALSE(supplyPointForTemporaryGroup(
      SDRetroSupplyPoints{{.Name = "Vei 1"}, {.Name = "VEI 1"}}, &pickup));
  EXPECT_FALSE(supplyPointForTemporaryGroup(one, nullptr));
  for (const LocalSupplyPoint& other :
       {Point("p", "sp-9", kPickupType, 1, 1, "Vei 1"), Point("p", "0", kPickupType, 1, 1, "Vei 1"),
        Point("p", "5", kPickupType, 1, 1, " ")}) {
    EXPECT_FALSE(supplyPointForTemporaryGroup(SDRetroSupplyPoints{{.Name = ""}, one[0]}, &other))
        << other.Attributes.GroupID;
  }
}

TEST_F(SupplyPointsTest, LockedOrderCreatesNewGroupsAndRekeysThem) {
  // sp-1 is known to the trade system; the second pair was drawn locally.
  client_->PutSupplyPoints("h-1", {{.HeadID = "h-1", .GroupID = "sp-1", .Name = "Gammel"}});
  ASSERT_TRUE(
      Persist({Point("old-p", "sp-1", kPickupType), Point("old-t", "sp-1", kTurnType)}).Success);
  ASSERT_TRUE(Persist({Point("new-p", "1700000000000000001", kPickupType, 600300),
                       Point("new-t", "1700000000000000001", kTurnType, 600400)})
                  .Success);

  ASSERT_OK_AND_ASSIGN(const SyncedSupplyPoints locked, Sync(/*locked=*/true));
  EXPECT_EQ(client_->Calls("UpdateSupplyPoint"), 0);
  EXPECT_EQ(client_->Calls("CreateSupplyPoint"), 1);
  ASSERT_EQ(locked.points.size(), 1u);
  EXPECT_EQ(locked.points[0].GroupID, "group-1");
  EXPECT_EQ(locked.ids, (std::map<std::string, std::string, std::less<>>{{"new-p", "pickup-1"},
                                                                         {"new-t", "turning-1"}}));
  EXPECT_THAT(Ids(), UnorderedElementsAre("old-p sp-1", "old-t sp-1", "pickup-1 group-1",
                                          "turning-1 group-1"));
  // The moved points keep where they were; the old features are deleted for sync to push.
  for (const LocalSupplyPoint& point : Listed()) {
    if (point.Attributes.GlobalId == "pickup-1") EXPECT_EQ(point.Geometry.X, 600300);
    if (point.Attributes.GlobalId == "turning-1") EXPECT_EQ(point.Geometry.X, 600400);
  }
  EXPECT_FALSE(app_.Feature(kPoints, "new-p"));

  // Unlocked, both known groups are updated and nothing is created again.
  ASSERT_OK_AND_ASSIGN(const SyncedSupplyPoints open, Sync());
  EXPECT_EQ(client_->Calls("UpdateSupplyPoint"), 2);
  EXPECT_EQ(client_->Calls("CreateSupplyPoint"), 1);
  EXPECT_EQ(open.points.size(), 2u);
  EXPECT_THAT(open.ids, IsEmpty());
  EXPECT_EQ(client_->SupplyPoints("h-1").size(), 2u);
}

TEST_F(SupplyPointsTest, TakesOverAGroupWhoseCreateAnswerWasLost) {
  const std::string temporary = "1700000000000000002";
  ASSERT_TRUE(Persist({Point("p", temporary, kPickupType, 600000, 6600000, "Vei 2"),
                       Point("t", temporary, kTurnType, 600000, 6600000, "Vei 2")})
                  .Success);
  client_->LoseAnswer("CreateSupplyPoint", Errorf("timeout"));
  ASSERT_OK_AND_ASSIGN(const SyncedSupplyPoints first, Sync());
  EXPECT_EQ(first.ids.at("p"), "pickup-1");
  EXPECT_THAT(Ids(), UnorderedElementsAre("pickup-1 group-1", "turning-1 group-1"));

  // Another pair of that name is a pair of its own: the first one's group is held, so it is
  // neither taken over nor matched when this create's answer is lost too.
  ASSERT_TRUE(Persist({Point("p2", "1700000000000000003", kPickupType, 1e5, 1e6, "VEI 2"),
                       Point("t2", "1700000000000000003", kTurnType, 1e5, 1e6, "VEI 2")})
                  .Success);
  ASSERT_OK(Sync());
  EXPECT_EQ(client_->Calls("CreateSupplyPoint"), 2);
  EXPECT_EQ(client_->SupplyPoints("h-1").size(), 2u);
  EXPECT_THAT(Ids(), UnorderedElementsAre("pickup-1 group-1", "turning-1 group-1",
                                          "pickup-2 group-2", "turning-2 group-2"));
  client_->LoseAnswer("CreateSupplyPoint", std::nullopt);

  // Two server points of that name: the failed create is answered.
  client_->PutSupplyPoints("h-1",
                           {{.GroupID = "a", .Name = "Vei 3"}, {.GroupID = "b", .Name = "vei 3"}});
  ASSERT_TRUE(Persist({Point("p3", "1700000000000000004", kPickupType, 1e5, 1e6, "Vei 3"),
                       Point("t3", "1700000000000000004", kTurnType, 1e5, 1e6, "Vei 3")})
                  .Success);
  client_->Fail("CreateSupplyPoint", Errorf("unexpected status code 500"));
  EXPECT_THAT(Sync(), FailsWith("unexpected status code 500"));
  client_->Fail("GetRetroSupplyPoints", Errorf("unexpected status code 503"));
  EXPECT_THAT(Sync(), FailsWith("unexpected status code 503"));
}

TEST_F(SupplyPointsTest, RekeyingCopiesThePointAsStoredNow) {
  const std::string temporary = "1700000000000000005";
  ASSERT_TRUE(
      Persist({Point("p", temporary, kPickupType), Point("t", temporary, kTurnType)}).Success);
  const LocalSupplyPoints listed = Listed();
  const auto listed_point = [&](std::string_view id) {
    return *std::ranges::find_if(listed,
                                 [&](const auto& p) { return p.Attributes.GlobalId == id; });
  };
  // Meanwhile the user moves the pickup point and deletes the pair's turning point.
  ASSERT_TRUE(
      Persist({Point("p", temporary, kPickupType, 612345), Point("t", temporary, kTurnType)})
          .Success);
  ASSERT_TRUE(app_.Open(kPoints)->db().SetDeleted("t", app_.state()->clientId));

  ASSERT_OK(updateLocalSdLocation(app_.env(), app_.state(), listed_point("p"), "sp-7", "gp-p"));
  ASSERT_OK(updateLocalSdLocation(app_.env(), app_.state(), listed_point("t"), "sp-7", "gp-t"));
  const LocalSupplyPoints now = Listed();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].Attributes.GlobalId, "gp-p");
  EXPECT_EQ(now[0].Attributes.GroupID, "sp-7");
  EXPECT_EQ(now[0].Attributes.Type, kPickupType);
  EXPECT_EQ(now[0].Geometry.X, 612345);
  // An unchanged or absent id changes nothing.
  ASSERT_OK(updateLocalSdLocation(app_.env(), app_.state(), now[0], "sp-8", "gp-p"));
  ASSERT_OK(updateLocalSdLocation(app_.env(), app_.state(), now[0], "sp-8", std::nullopt));
  EXPECT_THAT(Ids(), ElementsAre("gp-p sp-7"));
}

TEST_F(SupplyPointsTest, ListsAndStoresTheHeadsHarvestPolygons) {
  constexpr char kHarvest[] = "UMTommerdrift";
  app_.Update([&](planner::PlannerState& state) {
    auto config = std::make_shared<pb::Config>(*state.orgConfig);
    pb::ConfigSyncCollection* added = config->mutable_sync()->add_collections();
    added->set_name(kHarvest);
    added->set_appfeature("Tømmerdrift");
    state.orgConfig = std::move(config);
  });
  EXPECT_EQ(FeaturesForHeadID_JSON(app_.env(), app_.state(), "h-1", kHarvest).Bytes, "");
  app_.sync().SetLayer(
      kHarvest,
      fixture::LayerWith({{"_headId"}, {"hogstform"}, {"name"}, {"_createdBy"}, {"_modified_By"}}));
  app_.app()
      .dbs()
      .AddSyncDatabase({}, {.Collection = kHarvest})
      .value()
      .client->db()
      .CreateAttributeIndexForFieldName("_headId")
      .value();
  EXPECT_EQ(FeaturesForHeadID_JSON(app_.env(), app_.state(), "h-1", kHarvest).Bytes, "[]");
  EXPECT_EQ(FeaturesForHeadID_JSON(app_.env(), app_.state(), "h-1", "UMNone")
                .Failure.rfind("Klarte ikke laste tiltaksgeometri, UMNone mangler", 0),
            0u);

  const std::string polygon = R"({"attributes": {"hogstform": "Tynning", "_headId": "other",
      "_createdBy": "kari"}, "geometry": {"rings": [[[600000, 6600000], [600100, 6600000],
      [600100, 6600100], [600000, 6600000]]], "spatialReference": {"wkid": 25833}}})";
  ASSERT_TRUE(PersistTommerdriftJSON(app_.env(), app_.state(), "h-1", polygon).Success);
  EXPECT_EQ(PersistTommerdriftJSON(app_.env(), app_.state(), "h-1", "{x")
                .Failure.rfind("Ugyldig tømmerdriftsfeature", 0),
            0u);
  const ByteResult listed = FeaturesForHeadID_JSON(app_.env(), app_.state(), "h-1", kHarvest);
  ASSERT_OK_AND_ASSIGN(const Value features, ParseJson<Value>(listed.Bytes));
  ASSERT_EQ(features.IfList()->size(), 1u);
  const Value& attributes = features.IfList()->front().Get("attributes");
  EXPECT_EQ(attributes.Get("hogstform"), Value("Tynning"));
  EXPECT_EQ(attributes.Get("_headId"), Value("h-1"));
  EXPECT_EQ(attributes.Get("_globalId").AsText().size(), 36u);

  // Features of no order may carry an empty head id, and an order without an id has none of them.
  const auto harvest = app_.app().dbs().GetSyncDb(kHarvest).value();
  ASSERT_OK(harvest->db().InsertOrUpdateGeometry(
      Context(), "no-order", app_.Values(kHarvest, {{"_headId", ""}, {"hogstform", "Flatehogst"}}),
      nullptr, app_.state()->clientId));
  EXPECT_EQ(FeaturesForHeadID_JSON(app_.env(), app_.state(), "", kHarvest).Bytes, "[]");
}

}  // namespace
}  // namespace ovra::plannersupply
