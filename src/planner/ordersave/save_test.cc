#include "planner/ordersave/save.h"

#include <limits>
#include <set>

#include "base/oqtime/fake_clock.h"
#include "base/settings/settings.h"
#include "base/sqlite/database.h"
#include "base/task/task.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/account/oq_client_helper.h"
#include "planner/localorders/slim_list.h"
#include "planner/localorders/store.h"
#include "planner/orderdb/orderdb.h"
#include "planner/supplypoints/supply_points.h"
#include "rireroro/oqclient/oq_client.h"
#include "rireroro/vsys/vsys.h"
#include "sync/features/set_values.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/esigning/esigning.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"
#include "testing/trade_client/trade_client.h"

namespace ovra::ordersave {
namespace {

using standin::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

constexpr char kOrders[] = "UMOrdre";
constexpr char kPoints[] = "UMSupplyPoints";
// A route is the method and the path with {head} in place of the order's id, so a fault or a count
// on it covers whichever order is sent. A test that wants the fault for one order only has to
// clear it before the next order is saved.
constexpr char kHeadRoute[] = "PUT /vhx/api/v1/rest/io/{head}";
constexpr char kLineRoute[] = "POST /vhx/api/v1/rest/io/{head}/line";

// The line has neither an id nor a number, as one that the user has just added, so a save has to
// number it and create it in the trade system. Line(21), for example, carries AssortmentNum 21 and
// the name "Sort 21"; the tests turn it into an SDExtPurchaseLine by way of JSON.
Value Line(int64_t assortment) {
  return ValueMap{{"AssortmentNum", assortment},
                  {"AssortmentName", Sprintf("Sort %d", assortment)}};
}

// A planner whose trade client is the trade system's own, through the caching proxy to its
// stand-in.
class SaveTest : public ::testing::Test {
 protected:
  // Builds what the operations need before a test starts: the published order layer, a sync
  // database for the supply points, the trade client and the controller stub in the planner's
  // state, and a config that names both collections. The members declared at the end of the class
  // exist by the time this body runs, so it can hand them to the state.
  SaveTest() {
    app_.app().servers().PublishLayer(kOrders);
    // The fields that the supply-point tests read and write have to be in the layer: _headId ties
    // a point to its order, _groupId ties the two points of a pair together, and _orderId takes
    // the contractor order's id.
    featurelayer::FeatureLayerInfo points =
        fixture::LayerWith({{"_orderId"}, {"_headId"}, {"name"}, {"_type"}, {"_groupId"}});
    points.GeometryType = "esriGeometryPoint";
    app_.sync().SetLayer(kPoints, points);
    app_.app()
        .dbs()
        .AddSyncDatabase({}, {.Collection = kPoints})
        .value()
        .client->db()
        .CreateAttributeIndexForFieldName("_headId")
        .value();
    app_.Update([&](planner::PlannerState& state) {
      state.sdClient = std::make_shared<vsys::Client>(trade_.shared_client());
      state.sdCtrl = controller_;
      // The config is copied, changed and put back as a new object. Whoever still holds the
      // earlier shared pointer therefore goes on reading an unchanged config, which an edit in
      // place would not give.
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      pb::ConfigSyncCollection* orders = config->mutable_sync()->add_collections();
      orders->set_name(kOrders);
      orders->set_appfeature("Ordre");
      pb::ConfigSyncCollection* supply = config->mutable_sync()->add_collections();
      supply->set_name(kPoints);
      supply->set_appfeature("SupplyPoints");
      // The switch is listed but not enabled, protobuf's default for a bool, so the other tests
      // save without making GeoJSON. AGeoJsonThatCannotBeMadeFailsTheCreate enables it by its
      // index, 0: a switch added ahead of this one would make that test turn on the wrong entry.
      pb::ConfigFeatureSwitch* geojson = config->add_featureswitches();
      geojson->set_feature("addGeoJsonToPurchaseOrder");
      geojson->set_username("*");
      state.orgConfig = std::move(config);
    });
  }

  PlannerEnv& env() { return app_.env(); }
  PlannerStatePtr state() { return app_.state(); }
  standin::TimberTrade& server() { return trade_.server(); }

  // An order that the trade system holds, stored on the device as an import stores it.
  void Imported(ValueMap head) {
    // An empty line list goes in only when the test gave none; try_emplace leaves a given one
    // alone, which the test with the largest line number relies on.
    head.try_emplace("PurchaseLine", ValueList{});
    server().PutPurchaseOrder(head);
    server().AddPurchaseHead(
        ValueMap{{"PurchaseHeadId", head.at("PurchaseHeadId")}, {"OrderNum", head.at("OrderNum")}});
    // The order is read back through the trade client instead of being built from `head`, so the
    // device holds what a real read gives. That read also passes the proxy, which may keep a copy:
    // the tests with a failing head read depend on such a copy being older than the record. A
    // failed ASSERT returns from this helper only, and the test itself runs on.
    ASSERT_OK_AND_ASSIGN(
        const VsysOrder fetched,
        getPurchaseOrderFromVsys(env(), state(), head.at("PurchaseHeadId").AsText()));
    // Stored as a server copy, the order starts with no pending edit, so what Logged shows later
    // comes from the test's own edits.
    ASSERT_OK(localorders::_persistPurchaseOrderLocally(env(), state(), &fetched.order,
                                                        planner::ChangeLogMode::kServerCopy));
  }
  // Takes it for granted that the order is on the device. A test that asks whether an order is
  // there at all calls hasOrderLocally instead.
  SDPurchaseOrder Stored(std::string_view head_id) {
    return localorders::getPurchaseOrderFromLocal(env(), state(), head_id).value();
  }
  // The user's edit, stored as the app stores it.
  void Edit(std::string_view head_id, const std::function<void(SDPurchaseOrder&)>& change) {
    // Each edit starts from the stored order, so edits made one after another add up. It is stored
    // through PersistPurchaseOrderLocally, which is refused while another operation on the order
    // runs, unlike the underscored form that the save itself calls under its guard. An edit
    // therefore has to come before a save that the test holds up, or after it has ended.
    SDPurchaseOrder order = Stored(head_id);
    change(order);
    ASSERT_EQ(
        localorders::PersistPurchaseOrderLocally(env(), state(), head_id, ToJson(order).value())
            .Failure,
        "");
  }
  // Sends the order just as the device has it, so the store at the start of the save finds no
  // further change. What the save replays is the log left by the edits before it, and a save right
  // after a successful one has nothing pending.
  ByteResult Save(std::string_view head_id) {
    return SavePurchaseOrderToServer_PurchaseOrderJson(env(), state(),
                                                       ToJson(Stored(head_id)).value(), head_id);
  }
  // Shows each pending change as its path joined by dots, an equals sign and the new value: a
  // change of MessageToTransport from t0 to t2 reads "MessageToTransport=t2". The old value and
  // the kind of change are left out, and a row without a log reads the same as one whose log is
  // empty.
  std::vector<std::string> Logged(std::string_view head_id) {
    std::vector<std::string> shown;
    const planner::PurchaseOrderSlim row =
        localorders::_slimOrderForHeadID(env(), state(), head_id).value();
    for (const diff::Change& change : row.Changelog.value_or(diff::Changelog())) {
      shown.push_back(text::Join(change.Path, ".") + "=" + change.To.String());
    }
    return shown;
  }
  // The head's pickup points on the device.
  std::vector<plannersupply::LocalSupplyPoint> Pickups(std::string_view head_id) {
    std::vector<plannersupply::LocalSupplyPoint> pickups;
    for (auto& point : ParseJson<plannersupply::LocalSupplyPoints>(
                           plannersupply::SupplyPointsForHeadID(env(), state(), head_id).Bytes)
                           .value()) {
      // A pair is stored as two points, one to pick up at and one to turn at. Only the first kind
      // is kept, because a product line refers to its pickup point by that point's id.
      if (point.Attributes.Type == plannersupply::kPickupType) pickups.push_back(std::move(point));
    }
    return pickups;
  }
  // Takes the events out of the queue, so each call shows the save states sent since the last one;
  // other events are dropped with them. Tests call it once before a save just to throw away what
  // came earlier. A good save gives "saving" and then an empty text, a failed one ends with the
  // error's text.
  std::vector<std::string> SaveStates() {
    std::vector<std::string> states;
    for (const pb::PBCallback& event : app_.events().Take()) {
      if (event.has_savestate()) states.push_back(event.savestate().state());
    }
    return states;
  }
  Value Server(std::string_view head_id, std::string_view key) {
    return server().PurchaseOrder(head_id).value().Get(key);
  }
  // The user changes the message to the transport and adds two lines.
  void EditMessageAndAddLines(std::string_view head_id, const std::string& message) {
    // One edit gives the save two kinds of work, an update of the head and two creates of lines.
    // The same edit therefore serves faults on either route.
    Edit(head_id, [&](SDPurchaseOrder& order) {
      order.Head.MessageToTransport = message;
      // The two sorts differ because a line whose create went unanswered is found again by its
      // number and its sort together. With 21 and 22 a wrong pairing would not go unnoticed.
      for (int64_t assortment : {21, 22}) {
        order.Head.Products.push_back(
            ParseJson<rireroro::SDExtPurchaseLine>(ToJson(Line(assortment)).value()).value());
      }
    });
  }
  // Once saved: the trade system has the message and the two lines, created once since
  // `lines_before`, and the log is empty.
  void ExpectSavedOnce(std::string_view head_id, const std::string& message, int lines_before) {
    EXPECT_EQ(Server(head_id, "MessageToTransport"), Value(message));
    EXPECT_THAT(Logged(head_id), IsEmpty());
    // The two checks catch different mistakes. The list shows what the order holds now, while the
    // counter would also show a line that was created and then removed. The counter runs on across
    // the orders of a fixture: if the first case made two lines the second starts at 2 and ends at
    // 4, so only the difference tells.
    EXPECT_EQ(server().PurchaseOrder(head_id)->Get("PurchaseLine").IfList()->size(), 2u);
    EXPECT_EQ(server().LinesCreated() - lines_before, 2);
  }
  // A save; with `stalls`, the request that the stand-in holds runs into the proxy client's
  // timeout.
  ByteResult SaveHeldPastTimeout(std::string_view head_id, bool stalls) {
    // Save blocks until its request is answered or times out, so the clock has to be moved from
    // another task, and that task is started before the save.
    task::Group timeout;
    if (stalls) {
      timeout.Spawn([&] {
        // The clock moves only once the request is held. Moved earlier, the 61 seconds would have
        // passed before the request's own minute began, and the save would then wait on a clock
        // that nobody advances. No real time passes.
        server().http().AwaitStalled();
        proxy_time_.Advance(61s);
      });
    }
    ByteResult saved = Save(head_id);
    // Else a fault cleared next could let the stalled request run after all.
    if (stalls) server().http().AwaitNoneStalled();
    return saved;
  }

  // The proxy's client gives up on the trade system after a minute, as the app's does, on a clock
  // of the test's.
  FakeClock proxy_time_;
  // Takes the address of proxy_time_, which has to be declared above it: members are made in the
  // order of their declaration and destroyed in the reverse order, so the clock is there for as
  // long as the client uses it.
  fixture::TradeClient trade_{SystemClock(), {.timeout = 60s, .clock = &proxy_time_}};
  fixture::PlannerApp app_;
  // Shared with the planner's state, so a test can make the move to a new head id fail here and
  // read the moves that the planner asked for.
  const std::shared_ptr<fixture::OrderControllerStub> controller_ =
      std::make_shared<fixture::OrderControllerStub>();
};

// Traces one field from each side. The device changes the transport message from t0 to t2, the
// trade system changes its message from m0 to m1 and the status from 2 to 3. Opening has to show
// m1, t2 and 3 together, and the save has to send t2 without putting m0 back.
TEST_F(SaveTest, ReplaysTheUsersEditsOntoTheTradeSystemsNewerHead) {
  Imported({{"PurchaseHeadId", "ph-1"},
            {"OrderNum", 4711},
            {"HeadStatusNum", 2},
            {"Message", "m0"},
            {"MessageToTransport", "t0"},
            {"ContractDate", "2026-01-01"}});
  // The two edits of one field end up as a single entry with the last value: the log then holds t2
  // and no trace of t1.
  Edit("ph-1", [](SDPurchaseOrder& order) { order.Head.MessageToTransport = "t1"; });
  Edit("ph-1", [](SDPurchaseOrder& order) {
    order.Head.MessageToTransport = "t2";
    order.Head.ContractDate = "2026-02-02";  // Frozen once the trade system has accepted it.
  });
  EXPECT_THAT(Logged("ph-1"),
              UnorderedElementsAre("MessageToTransport=t2", "ContractDate=2026-02-02"));

  // Meanwhile the trade system changes the message and the status.
  server().PutPurchaseOrder(ValueMap{{"PurchaseHeadId", "ph-1"},
                                     {"OrderNum", 4711},
                                     {"HeadStatusNum", 3},
                                     {"Message", "m1"},
                                     {"MessageToTransport", "t0"},
                                     {"ContractDate", "2026-01-01"},
                                     {"PurchaseLine", ValueList{}}});
  // Opening reads the trade system's head, replays the log onto it and stores the outcome with the
  // log kept. The edits are thus visible at once, but still waiting for a save.
  const ByteResult opened = WhenOpeningPurchaseOrder(env(), state(), "ph-1");
  ASSERT_EQ(opened.Failure, "");
  const SDPurchaseOrder refreshed = ParseJson<SDPurchaseOrder>(opened.Bytes).value();
  EXPECT_EQ(refreshed.Head.Message, "m1");
  EXPECT_EQ(refreshed.Head.MessageToTransport, "t2");
  EXPECT_EQ(refreshed.Head.HeadStatusNum, 3);
  // Opening records nothing of the trade system's as the user's.
  EXPECT_THAT(Logged("ph-1"),
              UnorderedElementsAre("MessageToTransport=t2", "ContractDate=2026-02-02"));
  EXPECT_EQ(*env().currentHeadId().Lock(), "ph-1");

  // Throws away the states of the steps before, so that the check after the save sees its two
  // states alone.
  SaveStates();
  const fixture::LogCapture log;
  const ByteResult saved = Save("ph-1");
  ASSERT_EQ(saved.Failure, "");
  // The log names the fields changed, not their values.
  EXPECT_THAT(log.Text(), HasSubstr("Saving to VSYS, changelog: [update MessageToTransport]"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("t2")));
  EXPECT_EQ(Server("ph-1", "MessageToTransport"), Value("t2"));
  EXPECT_EQ(Server("ph-1", "Message"), Value("m1"));
  // The contract date is frozen at this status, so its change is left out of what is applied and
  // the trade system keeps its own date. The log is empty afterwards all the same, because a
  // finished save stores the order as a server copy: an edit that the trade system does not take
  // is given up, not tried again.
  EXPECT_EQ(Server("ph-1", "ContractDate"), Value("2026-01-01"));
  EXPECT_THAT(Logged("ph-1"), IsEmpty());
  EXPECT_THAT(SaveStates(), ElementsAre("saving", ""));
  EXPECT_EQ(server().PurchaseOrdersCreated(), 0);

  // Nothing pending: the head is not sent again.
  const size_t updates = server().http().RequestCount(kHeadRoute);
  ASSERT_EQ(Save("ph-1").Failure, "");
  EXPECT_EQ(server().http().RequestCount(kHeadRoute), updates);
}

// An order without a number skips the read of the trade system's head and is created. The answer
// brings a new head id, which the row and the controller entry have to follow, and an id for each
// of the two lines. Later saves have to find that order and those lines, not make new ones.
TEST_F(SaveTest, ANewOrderIsCreatedOnceWithItsLines) {
  SDPurchaseOrder order;
  order.Head.PurchaseHeadID = "local-1";
  order.Head.MessageToTransport = "ny";
  for (int64_t assortment : {11, 12}) {
    order.Head.Products.push_back(
        ParseJson<rireroro::SDExtPurchaseLine>(ToJson(Line(assortment)).value()).value());
  }
  ASSERT_EQ(
      localorders::PersistPurchaseOrderLocally(env(), state(), "local-1", ToJson(order).value())
          .Failure,
      "");
  const ByteResult first = Save("local-1");
  ASSERT_EQ(first.Failure, "");
  const SDPurchaseOrder created = ParseJson<SDPurchaseOrder>(first.Bytes).value();
  // The trade system chose this id, and the row has moved to it. The rest of the test has to use
  // it, as "local-1" no longer names an order on the device.
  const std::string head_id = created.Head.PurchaseHeadID;
  EXPECT_THAT(head_id, StartsWith("ph-"));
  EXPECT_TRUE(created.HasOrderNum());
  EXPECT_EQ(server().PurchaseOrdersCreated(), 1);
  EXPECT_EQ(server().LinesCreated(), 2);
  for (const auto& line : created.Head.Products) {
    EXPECT_EQ(line.HeadID, head_id);
    EXPECT_TRUE(line.LineID);
  }
  // The new head id is carried through the planner.
  EXPECT_THAT(controller_->Rekeyed(), testing::Contains("local-1 " + head_id));
  EXPECT_FALSE(localorders::hasOrderLocally(env(), state(), "local-1"));
  EXPECT_TRUE(localorders::hasOrderLocally(env(), state(), head_id));

  // An opening and three more saves must leave the counters at one order and two lines. Both sides
  // are counted too, since a merge that failed to pair the lines by their ids would show them
  // twice on the device even if nothing was created again.
  ASSERT_EQ(WhenOpeningPurchaseOrder(env(), state(), head_id).Failure, "");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Save(head_id).Failure, "");
  EXPECT_EQ(server().PurchaseOrdersCreated(), 1);
  EXPECT_EQ(server().LinesCreated(), 2);
  EXPECT_EQ(Stored(head_id).Head.Products.size(), 2u);
  EXPECT_EQ(server().PurchaseOrder(head_id)->Get("PurchaseLine").IfList()->size(), 2u);
}

// The head id that the trade system gives a new order moves the order's entry in the controller
// and its sync filters here. A move that fails fails the save once the rest is saved, and the next
// save makes it, without creating the order again.
TEST_F(SaveTest, AHeadIdThatCouldNotBeMovedFailsTheSaveAndTheNextSaveMovesIt) {
  SDPurchaseOrder order;
  order.Head.PurchaseHeadID = "local-1";
  order.Head.MessageToTransport = "ny";
  order.Head.Products.push_back(
      ParseJson<rireroro::SDExtPurchaseLine>(ToJson(Line(11)).value()).value());
  ASSERT_EQ(
      localorders::PersistPurchaseOrderLocally(env(), state(), "local-1", ToJson(order).value())
          .Failure,
      "");
  // The stub goes on refusing the move until the fault is taken back with nullopt further down, so
  // the saves in between fail on the same step.
  controller_->Fail("HandleOrderIdChange", Errorf("the controller's list is locked"));
  // The expected text has two parts joined by a full stop and a blank: the sentence for the user,
  // in Norwegian here, and the cause, which names the old id and the new one.
  EXPECT_THAT(Save("local-1").Failure,
              StartsWith("Ordren er lagret i VSYS, men ikke flyttet til sin nye id på denne "
                         "enheten. unable to move order local-1 to ph-"));
  // The new id is taken from the local list, as the save ended in a failure. Exactly one row also
  // shows that the order was moved to the new id and not copied to it, even though the
  // controller's part of the move failed.
  const planner::PurchaseOrderSlims rows = localorders::localPurchaseOrders(env(), state()).value();
  ASSERT_EQ(rows.size(), 1u);
  const std::string head_id = rows.front().HeadID;
  EXPECT_THAT(head_id, StartsWith("ph-"));
  EXPECT_TRUE(Stored(head_id).HasOrderNum());
  EXPECT_EQ(server().LinesCreated(), 1);
  // Each try to move it, among the calls of the controller.
  const auto moves = [&] {
    return std::ranges::count(controller_->Rekeyed(), "local-1 " + head_id);
  };
  EXPECT_EQ(moves(), 1);

  // Until it has moved, every save tries again, with edits or without.
  EXPECT_THAT(Save(head_id).Failure, StartsWith("Ordren er lagret i VSYS"));
  Edit(head_id, [](SDPurchaseOrder& order) { order.Head.MessageToTransport = "endret"; });
  EXPECT_THAT(Save(head_id).Failure, StartsWith("Ordren er lagret i VSYS"));
  // The edit has arrived although the save reported a failure: an undone move is reported only
  // after the head, the lines and the other steps have been saved.
  EXPECT_EQ(Server(head_id, "MessageToTransport"), Value("endret"));
  EXPECT_EQ(moves(), 3);

  controller_->Fail("HandleOrderIdChange", std::nullopt);
  ASSERT_EQ(Save(head_id).Failure, "");
  ASSERT_EQ(Save(head_id).Failure, "");
  // One try in the first save, one in the save without edits and one in the save with the edit
  // make three; the first save after the stub is healed makes the fourth, which succeeds. The save
  // after that finds nothing left to move, so the count stays at 4.
  EXPECT_EQ(moves(), 4);
  EXPECT_EQ(server().PurchaseOrdersCreated(), 1);
  EXPECT_EQ(server().LinesCreated(), 1);
}

// Runs the same edit through six ways of failing, three on the head's update and three on a line's
// create. A single further save, with no new edit, has to bring both sides to the same state: the
// message sent, two lines made in all and an empty log.
TEST_F(SaveTest, FailuresHealInOneSaveWithNothingMadeTwice) {
  struct Case {
    std::string name;
    Fault fault;
    std::string failure;
    bool stalls = false;  // The answer is held until the proxy's client gives up.
  };
  // The faults leave different remains. After a 503 the request has not been carried out. After a
  // lost answer it has, but the device does not know. A stalled request is held until the client
  // gives up. After(1) lets the first line through, so the failed save has one answered line whose
  // id must be kept, and with the lost answer a second line that exists only in the trade system
  // until the next save takes over its id.
  const Case cases[] = {
      {"head 503", Fault::WithStatus(503).On(kHeadRoute), "Lagring til VSYS feilet. "},
      {"head lost", Fault::LoseAnswer().On(kHeadRoute), "Lagring til VSYS feilet. "},
      {"head stalled", Fault::Stall().On(kHeadRoute), "Lagring til VSYS feilet. ", true},
      {"line 503", Fault::WithStatus(503).On(kLineRoute), "Feil ved lagring av produktlinjer. "},
      {"line lost", Fault::LoseAnswer().On(kLineRoute).After(1),
       "Feil ved lagring av produktlinjer. "},
      {"line stalled", Fault::Stall().On(kLineRoute).After(1),
       "Feil ved lagring av produktlinjer. ", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The first case is ph-100 with order number 5000, the last ph-105 with 5005, so no case meets
    // an order or a log that an earlier one left behind.
    const std::string head_id = Sprintf("ph-%d", 100 + n);
    Imported({{"PurchaseHeadId", head_id},
              {"OrderNum", 5000 + n},
              {"HeadStatusNum", 2},
              {"MessageToTransport", "t0"}});
    ++n;
    SCOPED_TRACE(c.name);
    EditMessageAndAddLines(head_id, c.name);
    const int lines_before = server().LinesCreated();
    server().http().Inject(c.fault);
    const std::string failure = SaveHeldPastTimeout(head_id, c.stalls).Failure;
    EXPECT_THAT(failure, StartsWith(c.failure));
    // The words show that the client's own timeout ended the request. Without this check another
    // error at the same step would pass as well.
    if (c.stalls) EXPECT_THAT(failure, HasSubstr("deadline exceeded"));
    server().http().ClearFaults();
    ASSERT_EQ(Save(head_id).Failure, "");
    ExpectSavedOnce(head_id, c.name, lines_before);
    EXPECT_EQ(Stored(head_id).Head.Products.size(), 2u);
  }
  EXPECT_EQ(server().PurchaseOrdersCreated(), 0);
}

// The all-zero line id stands for none: a new line that carries it, and whose create reached the
// trade system unanswered, takes the trade system's id at the next save and is not made twice.
TEST_F(SaveTest, ANewLineWithTheAllZeroIdWhoseAnswerWasLostIsMadeOnce) {
  const std::string head_id = "ph-200";
  Imported({{"PurchaseHeadId", head_id},
            {"OrderNum", 6000},
            {"HeadStatusNum", 2},
            {"MessageToTransport", "t0"}});
  Edit(head_id, [&](SDPurchaseOrder& order) {
    order.Head.MessageToTransport = "nye linjer";
    for (int64_t assortment : {21, 22}) {
      Value line = Line(assortment);
      (*line.IfMap())["LineId"] = "00000000-0000-0000-0000-000000000000";
      order.Head.Products.push_back(
          ParseJson<rireroro::SDExtPurchaseLine>(ToJson(line).value()).value());
    }
  });
  const int lines_before = server().LinesCreated();
  // The first line is created and answered; the second is created, but its answer is lost. At the
  // next save the second line still carries the id that stands for none, yet has its number.
  // AdoptLinesCreatedUnanswered looks for a line of that number and of sort 22 in the trade
  // system's head and takes its id, so the save updates that line and the count stays at two.
  server().http().Inject(Fault::LoseAnswer().On(kLineRoute).After(1));
  EXPECT_THAT(Save(head_id).Failure, StartsWith("Feil ved lagring av produktlinjer. "));
  server().http().ClearFaults();
  ASSERT_EQ(Save(head_id).Failure, "");
  ExpectSavedOnce(head_id, "nye linjer", lines_before);
  EXPECT_EQ(Stored(head_id).Head.Products.size(), 2u);
}

// A create or update answered 2xx without a head must not be merged: the order would lose its
// id, number and terms, and be moved to an empty id.
TEST_F(SaveTest, AHeadAnsweredWithoutAnOrderFailsAndTheOrderStaysForTheNextSave) {
  const struct {
    std::string name;
    // Chooses between the two ways into the save: false edits an order that the trade system has,
    // so the faulty answer is to an update; true saves a draft that has no number, so it is to a
    // create.
    bool created;
    std::string body;
  } cases[] = {{"update empty", false, ""},
               {"update null", false, "null"},
               {"update no head", false, "{}"},
               {"create empty", true, ""},
               {"create null", true, "null"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The id depends on the kind of case as well as on the counter: the updates run as ph-300 to
    // ph-302, the creates as local-303 and local-304.
    std::string head_id = Sprintf("ph-%d", 300 + n);
    if (c.created) {
      head_id = Sprintf("local-%d", 300 + n);
      SDPurchaseOrder order;
      order.Head.PurchaseHeadID = head_id;
      order.Head.MessageToTransport = "ny";
      ASSERT_EQ(
          localorders::PersistPurchaseOrderLocally(env(), state(), head_id, ToJson(order).value())
              .Failure,
          "");
    } else {
      Imported({{"PurchaseHeadId", head_id},
                {"OrderNum", 6300 + n},
                {"HeadStatusNum", 2},
                {"MessageToTransport", "t0"}});
      Edit(head_id, [](SDPurchaseOrder& order) { order.Head.MessageToTransport = "t1"; });
    }
    ++n;
    const SDPurchaseOrder before = Stored(head_id);
    // The stub's list of moves grows from case to case, as a create that heals adds a move of its
    // own. Only an unchanged length shows that this failed save moved nothing.
    const size_t rekeyed = controller_->Rekeyed().size();
    const std::string route = c.created ? "POST /vhx/api/v1/rest/io" : kHeadRoute;
    server().http().Inject(Fault::WithStatus(200, c.body).On(route));
    SaveStates();
    EXPECT_THAT(Save(head_id).Failure, StartsWith("Lagring til VSYS feilet. "));
    server().http().ClearFaults();

    ASSERT_TRUE(localorders::hasOrderLocally(env(), state(), head_id));
    const SDPurchaseOrder kept = Stored(head_id);
    EXPECT_EQ(kept.Head.PurchaseHeadID, head_id);
    EXPECT_EQ(kept.Head.OrderNum, before.Head.OrderNum);
    EXPECT_EQ(kept.Head.HeadStatusNum, before.Head.HeadStatusNum);
    EXPECT_EQ(kept.Head.MessageToTransport, before.Head.MessageToTransport);
    EXPECT_EQ(controller_->Rekeyed().size(), rekeyed);
    const std::vector<std::string> states = SaveStates();
    ASSERT_FALSE(states.empty());
    // The last state is the error's text. An empty one is how a good save ends, and would tell the
    // host that the order had been saved.
    EXPECT_THAT(states.back(), Not(IsEmpty()));
    if (!c.created) EXPECT_THAT(Logged(head_id), ElementsAre("MessageToTransport=t1"));

    // The next save sends it again.
    const ByteResult saved = Save(head_id);
    ASSERT_EQ(saved.Failure, "");
    // A healed create has given the order a new head id, so the trade system's record is looked up
    // by the id in the answer; `head_id` would still be the draft's.
    const SDPurchaseOrder after = ParseJson<SDPurchaseOrder>(saved.Bytes).value();
    EXPECT_TRUE(after.HasOrderNum());
    EXPECT_EQ(Server(after.Head.PurchaseHeadID, "MessageToTransport"),
              Value(c.created ? "ny" : "t1"));
  }
}

// The key/value store refuses every write, as a read-only file does, from before the save until
// it is healed.
TEST_F(SaveTest, AStoreThatTakesNoWritesFailsTheSaveAndOneSaveHealsIt) {
  Imported({{"PurchaseHeadId", "ph-6"},
            {"OrderNum", 4666},
            {"HeadStatusNum", 2},
            {"MessageToTransport", "t0"}});
  EditMessageAndAddLines("ph-6", "edited");
  const int lines_before = server().LinesCreated();
  // Runs SQL on the database file of the caching proxy through a connection of its own, closed
  // again before the next save, so the fault sits in the store itself and the planner's own
  // connection meets it.
  const auto store = [&](std::string_view sql) {
    auto db = sqlite::Database::Open(state()->cacheServer->ServerDbPath()).value();
    EXPECT_OK(db->Write().ExecScript(sql));
    db->Close();
  };
  // Existing rows can still be read, while a write of any of the three kinds is aborted with the
  // message, which is what the save has to pass on. SQLite binds a trigger to one kind of
  // statement, so it takes three of them, and the healing step has to drop the same three.
  store(R"(
      CREATE TRIGGER no_insert BEFORE INSERT ON cache
        BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END;
      CREATE TRIGGER no_update BEFORE UPDATE ON cache
        BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END;
      CREATE TRIGGER no_delete BEFORE DELETE ON cache
        BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END;)");
  const ByteResult refused = Save("ph-6");
  EXPECT_THAT(refused.Failure, HasSubstr("readonly"));
  // The refused save must leave the edits in the log. They are the only record of what is still to
  // be sent, and the save after the healing has no other source for them.
  EXPECT_THAT(Logged("ph-6"), Not(IsEmpty()));

  store("DROP TRIGGER no_insert; DROP TRIGGER no_update; DROP TRIGGER no_delete;");
  ASSERT_EQ(Save("ph-6").Failure, "");
  ExpectSavedOnce("ph-6", "edited", lines_before);
  EXPECT_EQ(server().PurchaseOrdersCreated(), 0);
}

// A log entry that fits no field of the head cannot be replayed. The save then has to fail as a
// whole before it sends anything: sending the good entry alone and clearing the log would lose the
// other one without a word.
TEST_F(SaveTest, ALogEntryNamingNoFieldFailsBeforeSendingAndStays) {
  Imported({{"PurchaseHeadId", "ph-7"},
            {"OrderNum", 4777},
            {"HeadStatusNum", 2},
            {"MessageToTransport", "t0"}});
  Edit("ph-7", [](SDPurchaseOrder& order) { order.Head.MessageToTransport = "t1"; });
  {
    // The list is read, changed and written back under its lock, since another writer in between
    // would have its change overwritten. The block ends the lock before Save is called. The front
    // row is the right one because this test stores a single order.
    const std::unique_lock lock(env().localOrdersLock());
    planner::PurchaseOrderSlims rows = localorders::readSlimList(state()).value();
    diff::Add(*rows.front().Changelog, diff::UPDATE, {"NoSuchField"}, Value("a"), Value("b"));
    ASSERT_OK(localorders::writeSlimList(state(), rows));
  }
  const size_t sent = server().http().RequestCount(kHeadRoute);
  EXPECT_THAT(Save("ph-7").Failure, StartsWith("Klarte ikke friske opp før lagring. TODO format "));
  // The count of updates is unchanged and both entries are still logged, the valid one included.
  // Replaying comes before the update is sent, so one bad entry holds back the good one too.
  EXPECT_EQ(server().http().RequestCount(kHeadRoute), sent);
  EXPECT_EQ(Server("ph-7", "MessageToTransport"), Value("t0"));
  EXPECT_THAT(Logged("ph-7"), UnorderedElementsAre("MessageToTransport=t1", "NoSuchField=b"));
}

// An order without a number is not known to the trade system, so there is nothing to refresh it
// from. Opening answers with no bytes and no failure, and the count of head reads shows that it
// turned back before asking.
TEST_F(SaveTest, OpeningAnOrderWithoutNumberStoresNothing) {
  SDPurchaseOrder order;
  order.Head.PurchaseHeadID = "local-2";
  ASSERT_EQ(
      localorders::PersistPurchaseOrderLocally(env(), state(), "local-2", ToJson(order).value())
          .Failure,
      "");
  const ByteResult opened = WhenOpeningPurchaseOrder(env(), state(), "local-2");
  EXPECT_EQ(opened.Failure, "");
  EXPECT_EQ(opened.Bytes, "");
  EXPECT_EQ(server().http().RequestCount("GET /vhx/api/v1/rest/io/{head}"), 0u);
}

// Holds one save in the middle of its head update and tries the other operations on the same order
// meanwhile. Each has to answer at once with its own message and must not wait for the guard; a
// wait would hang the test, as only the lines after it release the save.
TEST_F(SaveTest, EachOperationOnAnOrderIsRefusedWhileAnotherRuns) {
  Imported({{"PurchaseHeadId", "ph-8"}, {"OrderNum", 4888}, {"HeadStatusNum", 2}});
  server().http().Inject(Fault::Stall().On(kHeadRoute));
  Edit("ph-8", [](SDPurchaseOrder& order) { order.Head.MessageToTransport = "x"; });
  std::thread saving([&] { EXPECT_EQ(Save("ph-8").Failure, ""); });
  // Once the request is held, the save is known to have the order's guard. Without this wait the
  // calls below could run first, take the guard themselves and make the save fail.
  server().http().AwaitStalled();
  const std::string json = ToJson(Stored("ph-8")).value();
  EXPECT_EQ(SavePurchaseOrderToServer_PurchaseOrderJson(env(), state(), json, "ph-8").Failure,
            "Lagring pågår");
  EXPECT_EQ(ActivatePurchaseOrder_PurchaseOrder(env(), state(), json, "ph-8").Failure,
            "Ennå ikke klar til aktivering");
  EXPECT_EQ(WhenOpeningPurchaseOrder(env(), state(), "ph-8").Failure, "Ikke klar til å åpnes");
  EXPECT_THAT(localorders::PersistPurchaseOrderLocally(env(), state(), "ph-8", json).Failure,
              HasSubstr("already in flight"));
  // Lets the held request go on, so the first save ends without a failure, as the thread expects.
  // It cannot time out before that, because the proxy client's clock is not advanced in this test.
  // The join comes before the last check, which reads what the save has sent.
  server().http().ClearFaults();
  saving.join();
  EXPECT_EQ(Server("ph-8", "MessageToTransport"), Value("x"));
}

// The first contractor order is created and the second fails. The step stores what it was answered
// even when it fails, so the id of the first survives and the next save creates the second alone.
TEST_F(SaveTest, ContractorOrdersSavedBeforeAFailureKeepTheirIds) {
  constexpr char kCreate[] = "POST /api/v1.1/rest/ContractorOrder";
  struct Case {
    std::string name;
    Fault fault;
    bool stalls = false;  // The answer is held until the proxy's client gives up.
  };
  const Case cases[] = {
      {"503", Fault::WithStatus(503).On(kCreate).After(1)},
      {"stalled", Fault::Stall().On(kCreate).After(1), true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string head_id = Sprintf("ph-4%d", n);
    Imported({{"PurchaseHeadId", head_id}, {"OrderNum", 6000 + n}, {"HeadStatusNum", 2}});
    ++n;
    Edit(head_id, [](SDPurchaseOrder& order) {
      // The marks tell the two orders apart and fix which is sent first: with After(1) it is the
      // first, "A", that gets through and the second that meets the fault.
      for (std::string mark : {"A", "B"}) {
        rireroro::SDContractorOrder added;
        added.OwnershipMark = mark;
        order.ContractorOrders.push_back(added);
      }
    });
    const int created_before = server().ContractorOrdersCreated();
    const int services_before = server().ServiceOrdersCreated();
    server().http().Inject(c.fault);
    EXPECT_THAT(SaveHeldPastTimeout(head_id, c.stalls).Failure,
                StartsWith("Feil ved lagring av entreprenørordre. "))
        << c.name;
    const rireroro::SDContractorOrders kept = Stored(head_id).ContractorOrders;
    ASSERT_EQ(kept.size(), 2u) << c.name;
    // Only the first has an id now. If it were missing, the next save would send that order as new
    // and the count below would be 3 instead of 2.
    EXPECT_TRUE(kept[0].OrderID) << c.name;
    EXPECT_FALSE(kept[1].OrderID) << c.name;

    server().http().ClearFaults();
    const ByteResult healed = Save(head_id);
    ASSERT_EQ(healed.Failure, "") << c.name;
    EXPECT_EQ(server().ContractorOrdersCreated() - created_before, 2) << c.name;
    // One service order serves both contractor orders and both saves: the one made in the failing
    // save is used again, so the difference is 1.
    EXPECT_EQ(server().ServiceOrdersCreated() - services_before, 1) << c.name;
    const SDPurchaseOrder saved = Stored(head_id);
    ASSERT_EQ(saved.ContractorOrders.size(), 2u) << c.name;
    for (const rireroro::SDContractorOrder& order : saved.ContractorOrders) {
      EXPECT_TRUE(order.OrderID) << c.name;
      EXPECT_THAT(order.ServiceOrderID, StartsWith("so-new-")) << c.name;
    }
  }
}

// When the trade system already has a service order for the head, the contractor order goes under
// that one and none is created. It starts out inactive, and the save activates it; a second save
// finds it active and sends no further activation.
TEST_F(SaveTest, ContractorOrdersGoUnderTheHeadsServiceOrderWhichIsActivatedOnce) {
  constexpr char kActivate[] = "PUT /api/v1.1/rest/ServiceOrder/SetActive/{id}";
  Imported({{"PurchaseHeadId", "ph-21"}, {"OrderNum", 6100}, {"HeadStatusNum", 2}});
  // The record is tied to the order by tradeOrderId. The status inside it is what makes the first
  // save activate it, and the seller's number comes back below as the buyer of the contractor
  // order.
  server().PutServiceOrder(
      ValueMap{{"orderId", "so-21"},
               {"tradeOrderId", "ph-21"},
               {"order", ValueMap{{"orderId", "so-21"},
                                  {"orderStatusNum", 0},
                                  {"sellerParty", ValueMap{{"orgNum", "999000999"}}}}}},
      6100);
  Edit("ph-21", [](SDPurchaseOrder& order) {
    rireroro::SDContractorOrder added;
    added.OwnershipMark = "A";
    order.ContractorOrders.push_back(added);
  });
  ASSERT_EQ(Save("ph-21").Failure, "");
  const rireroro::SDContractorOrders saved = Stored("ph-21").ContractorOrders;
  ASSERT_EQ(saved.size(), 1u);
  ASSERT_TRUE(saved[0].OrderID);
  EXPECT_EQ(saved[0].ServiceOrderID, "so-21");
  const std::optional<Value> sent = server().FullContractorOrder(*saved[0].OrderID);
  ASSERT_TRUE(sent);
  // The service order's seller buys the work.
  EXPECT_EQ(sent->Get("order").Get("buyerParty").Get("orgNum"), Value("999000999"));
  EXPECT_EQ(server().ServiceOrdersCreated(), 0);
  EXPECT_EQ(server().http().RequestCount(kActivate), 1u);

  // Active now, it is not activated again.
  ASSERT_EQ(Save("ph-21").Failure, "");
  EXPECT_EQ(server().http().RequestCount(kActivate), 1u);
  EXPECT_EQ(server().ContractorOrdersCreated(), 1);
}

// The ids that the trade system gave the contractor orders reach the order's features in the
// other collections, or the save fails and the next one stamps them.
TEST_F(SaveTest, ContractorOrderIdsThatCannotReachTheOrdersFeaturesFailTheSave) {
  Imported({{"PurchaseHeadId", "ph-23"}, {"OrderNum", 6300}, {"HeadStatusNum", 2}});
  // Puts a point into the supply-point collection that belongs to the order by its _headId and has
  // no _orderId yet. It is the feature that the contractor order's id has to reach.
  ASSERT_OK(syncfeatures::SetValue(app_.app().dbs(), kPoints, "pt-1", "_headId", Value("ph-23")));
  Edit("ph-23", [](SDPurchaseOrder& order) {
    rireroro::SDContractorOrder added;
    added.OwnershipMark = "A";
    order.ContractorOrders.push_back(added);
  });
  const std::string points = app_.app().dbs().GetSyncDb(kPoints).value()->db().DbPath();
  const auto exec = [&](std::string_view sql) {
    auto db = sqlite::Database::Open(points).value();
    ASSERT_OK(db->Write().ExecScript(sql));
    db->Close();
  };
  // The attributes table takes neither new nor changed rows while it can still be read, so the
  // trade system's part of the step works and the stamping on the device does not.
  exec(R"(CREATE TRIGGER no_insert BEFORE INSERT ON attributes
            BEGIN SELECT RAISE(ABORT, 'the disk is full'); END;
          CREATE TRIGGER no_update BEFORE UPDATE ON attributes
            BEGIN SELECT RAISE(ABORT, 'the disk is full'); END;)");
  const ByteResult refused = Save("ph-23");
  EXPECT_THAT(refused.Failure, StartsWith("Feil ved lagring av entreprenørordre. "));
  EXPECT_THAT(refused.Failure, HasSubstr("the disk is full"));
  // The point has not been stamped, although the trade system has made the contractor order by
  // now. That gap is why the step has to fail: a save reported as done would leave nobody to fill
  // it.
  EXPECT_EQ(app_.Stored(kPoints, "pt-1", "_orderId"), Value());

  exec("DROP TRIGGER no_insert; DROP TRIGGER no_update;");
  ASSERT_EQ(Save("ph-23").Failure, "");
  const rireroro::SDContractorOrders saved = Stored("ph-23").ContractorOrders;
  ASSERT_EQ(saved.size(), 1u);
  ASSERT_TRUE(saved[0].OrderID);
  EXPECT_EQ(app_.Stored(kPoints, "pt-1", "_orderId"), Value(*saved[0].OrderID));
  // Still one: the id answered in the failed save was stored, so the second save only had to bring
  // it to the point.
  EXPECT_EQ(server().ContractorOrdersCreated(), 1);
}

// The save replays the user's edits onto the trade system's current head: without it, the copy
// that the proxy kept of an older read must not stand in for it.
TEST_F(SaveTest, AHeadThatCannotBeReadFailsTheSaveBeforeAnythingIsSent) {
  constexpr char kReadHead[] = "GET /vhx/api/v1/rest/io/{head}";
  Imported({{"PurchaseHeadId", "ph-80"},
            {"OrderNum", 9300},
            {"HeadStatusNum", 2},
            {"Message", "m0"},
            {"MessageToTransport", "t0"}});
  Edit("ph-80", [](SDPurchaseOrder& order) { order.Head.MessageToTransport = "t1"; });
  // The device was imported with m0, so a copy kept from that read is older than the record now.
  // If the save fell back on such a copy, it would send m0 over m1; the checks on Message look for
  // exactly that.
  server().PutPurchaseOrder(ValueMap{{"PurchaseHeadId", "ph-80"},
                                     {"OrderNum", 9300},
                                     {"HeadStatusNum", 2},
                                     {"Message", "m1"},
                                     {"MessageToTransport", "t0"},
                                     {"PurchaseLine", ValueList{}}});
  const size_t updates = server().http().RequestCount(kHeadRoute);
  for (const Fault& fault :
       {Fault::WithStatus(503).On(kReadHead), Fault::LoseAnswer().On(kReadHead)}) {
    server().http().Inject(fault);
    EXPECT_THAT(Save("ph-80").Failure, StartsWith("Klarte ikke friske opp før lagring. "));
    server().http().ClearFaults();
    // The head is read before it is sent, so neither fault may let an update out, and the edit has
    // to be in the log unchanged after each round.
    EXPECT_EQ(server().http().RequestCount(kHeadRoute), updates);
    EXPECT_EQ(Server("ph-80", "Message"), Value("m1"));
    EXPECT_THAT(Logged("ph-80"), ElementsAre("MessageToTransport=t1"));
  }

  ASSERT_EQ(Save("ph-80").Failure, "");
  EXPECT_EQ(Server("ph-80", "MessageToTransport"), Value("t1"));
  EXPECT_EQ(Server("ph-80", "Message"), Value("m1"));
  EXPECT_THAT(Logged("ph-80"), IsEmpty());
}

// The all-zero head id names no order: an activation or a read answered with it has no head, and
// the order stays under its own id.
TEST_F(SaveTest, AHeadAnsweredWithTheAllZeroIdIsNone) {
  constexpr char kNone[] = "00000000-0000-0000-0000-000000000000";
  Imported({{"PurchaseHeadId", "ph-40"},
            {"OrderNum", 7400},
            {"HeadStatusNum", 1},
            {"MessageToTransport", "t0"}});
  const std::string none = Sprintf(R"({"PurchaseHeadId": "%s", "OrderNum": 7400})", kNone);
  const std::string json = ToJson(Stored("ph-40")).value();
  // The fault answers a single request, here the activation, with a head that has the order's
  // number but no id of its own. A check of the number alone would let it through.
  server().http().Inject(
      Fault::WithStatus(200, none).On("PUT /vhx/api/v1/rest/io/{head}/activate").Once());
  EXPECT_EQ(ActivatePurchaseOrder_PurchaseOrder(env(), state(), json, "ph-40").Failure,
            "Aktivering returnerte tom ordre");
  server().http().Inject(Fault::WithStatus(200, none).On("GET /vhx/api/v1/rest/io/{head}").Once());
  // Opening does not fail here. A read that gives no head leaves the stored head as it is, and the
  // order is stored again with its log. The checks below would show a merge: a row under the id
  // that stands for none, or a status other than 1.
  EXPECT_EQ(WhenOpeningPurchaseOrder(env(), state(), "ph-40").Failure, "");
  EXPECT_FALSE(localorders::hasOrderLocally(env(), state(), kNone));
  EXPECT_EQ(Stored("ph-40").Head.PurchaseHeadID, "ph-40");
  EXPECT_EQ(Stored("ph-40").Head.HeadStatusNum, 1);
}

TEST_F(SaveTest, ActivationKeepsTheEditsItDoesNotSend) {
  Imported({{"PurchaseHeadId", "ph-30"},
            {"OrderNum", 7000},
            {"HeadStatusNum", 1},
            {"MessageToTransport", "t0"}});
  SDPurchaseOrder order = Stored("ph-30");
  order.Head.MessageToTransport = "t1";
  // The changed order is given straight to the activation and not stored by Edit first. Activation
  // stores it as a local edit before it asks the trade system, which is how t1 gets into the log,
  // even in the call that then fails.
  const std::string json = ToJson(order).value();
  server().http().Inject(Fault::WithStatus(503).On("PUT /vhx/api/v1/rest/io/{head}/activate"));
  EXPECT_THAT(ActivatePurchaseOrder_PurchaseOrder(env(), state(), json, "ph-30").Failure,
              StartsWith("Noe gikk galt under servervalidering av ordre. "));
  server().http().ClearFaults();
  const ByteResult activated = ActivatePurchaseOrder_PurchaseOrder(env(), state(), json, "ph-30");
  ASSERT_EQ(activated.Failure, "");
  EXPECT_EQ(ParseJson<SDPurchaseOrder>(activated.Bytes).value().Head.HeadStatusNum, 2);
  // Activation has raised the status from 1 to 2, and t1 is still logged: the answer is stored
  // with the log kept. Stored as a server copy instead, the edit would be lost before any save had
  // sent it.
  EXPECT_THAT(Logged("ph-30"), ElementsAre("MessageToTransport=t1"));
  ASSERT_EQ(Save("ph-30").Failure, "");
  EXPECT_EQ(Server("ph-30", "MessageToTransport"), Value("t1"));
  EXPECT_EQ(Server("ph-30", "HeadStatusNum").Number(), 2);
}

// The same fault has two outcomes, depending on the organisation. For the fixture's own the
// supply-point step ends the save; for the one that IsTarnvald picks out the error is logged and
// the save goes on to the product lines.
TEST_F(SaveTest, OnlyTarnvaldSavesOnWhenTheSupplyPointsFail) {
  const struct {
    std::string org_num;
    std::string failure;
  } cases[] = {{state()->orgNum, "Feil ved lagring av snu- og velteplasser. "},
               {companies::Tarnvald().orgnum(), ""}};
  int n = 0;
  for (const auto& c : cases) {
    // The number has to be changed before the save, which compares it in the state snapshot that
    // it is given.
    app_.Update([&](planner::PlannerState& planner) { planner.orgNum = c.org_num; });
    const std::string head_id = Sprintf("ph-4%d", n);
    // The counter is raised inside the call, after the head id has been made from it, so the cases
    // are ph-40 with 8000 and ph-41 with 8001.
    Imported({{"PurchaseHeadId", head_id}, {"OrderNum", 8000 + n++}, {"HeadStatusNum", 2}});
    Edit(head_id, [](SDPurchaseOrder& order) {
      order.Head.Products.push_back(
          ParseJson<rireroro::SDExtPurchaseLine>(ToJson(Line(31)).value()).value());
    });
    server().http().Inject(Fault::WithStatus(503).On("GET /VHX/api/v1/rest/io/{head}/supplypoint"));
    const ByteResult saved = Save(head_id);
    server().http().ClearFaults();
    if (c.failure.empty()) {
      EXPECT_EQ(saved.Failure, "");
      // The line has been created, which shows that the save went on past the failed step and did
      // not merely answer without a failure.
      EXPECT_EQ(server().PurchaseOrder(head_id)->Get("PurchaseLine").IfList()->size(), 1u);
    } else {
      EXPECT_THAT(saved.Failure, StartsWith(c.failure));
    }
  }
}

TEST_F(SaveTest, GarbledOrdersAreRefusedBeforeAnythingIsStoredOrSent) {
  // Covers an empty text, a cut-off object, JSON of the wrong shape, a word where a number belongs
  // and bytes that are no JSON at all. The last is built with its length, since a string made from
  // the literal alone would end at the zero byte.
  const std::string garbled[] = {"", "{", "[1, 2]", R"({"head": {"OrderNum": "sju"}})",
                                 std::string("\xff\x00\x7b", 3)};
  for (const std::string& bytes : garbled) {
    EXPECT_THAT(SavePurchaseOrderToServer_PurchaseOrderJson(env(), state(), bytes, "ph-9").Failure,
                StartsWith("Noe gikk galt under lokal lagring av ordre. "));
    EXPECT_THAT(ActivatePurchaseOrder_PurchaseOrder(env(), state(), bytes, "ph-9").Failure,
                StartsWith("Noe gikk galt under lokal validering av ordre. "));
  }
  // Both operations parse and store the order first, so bad input has to end there: no row for the
  // order, and no request to the trade system.
  EXPECT_FALSE(localorders::hasOrderLocally(env(), state(), "ph-9"));
  EXPECT_EQ(server().http().RequestCount("/vhx/api/v1/rest/io"), 0u);
  // Opening takes no JSON, so it fails for another reason: the order was never stored, and the
  // read from the local sync database finds none.
  EXPECT_THAT(WhenOpeningPurchaseOrder(env(), state(), "ph-9").Failure,
              StartsWith("Klarte ikke finne ut om noe var endret på VSYS, lokal sjekk feilet. "));
}

TEST_F(SaveTest, AGeoJsonThatCannotBeMadeFailsTheCreate) {
  app_.Update([&](planner::PlannerState& planner) {
    auto config = std::make_shared<pb::Config>(*planner.orgConfig);
    // Index 0 is the switch that the fixture's constructor added. It is enabled in a copy of the
    // config, as there.
    config->mutable_featureswitches(0)->set_enabled(true);
    planner.orgConfig = std::move(config);
  });
  SDPurchaseOrder order;
  order.Head.PurchaseHeadID = "local-3";
  ASSERT_EQ(
      localorders::PersistPurchaseOrderLocally(env(), state(), "local-3", ToJson(order).value())
          .Failure,
      "");
  SaveStates();
  const ByteResult saved = Save("local-3");
  // The GeoJSON is made before the create is sent, and here it fails because a sync database
  // cannot be had. The host sees two states, "saving" and the error, no order is created, and the
  // draft stays for a later try.
  EXPECT_THAT(saved.Failure, StartsWith("Lagring til VSYS feilet. unable to get sync db "));
  const std::vector<std::string> states = SaveStates();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0], "saving");
  EXPECT_THAT(states[1], StartsWith("unable to get sync db "));
  EXPECT_EQ(server().PurchaseOrdersCreated(), 0);
  EXPECT_TRUE(localorders::hasOrderLocally(env(), state(), "local-3"));

  // From status 2 on the production place is the trade system's: none is made, the update goes.
  Imported({{"PurchaseHeadId", "ph-3"}, {"OrderNum", 4333}, {"HeadStatusNum", 2}});
  Edit("ph-3", [](SDPurchaseOrder& order) { order.Head.MessageToTransport = "status 2"; });
  ASSERT_EQ(Save("ph-3").Failure, "");
  EXPECT_EQ(Server("ph-3", "MessageToTransport"), Value("status 2"));
}

TEST_F(SaveTest, WithTheOwnTradeClientSavesKeepTheLines) {
  PlannerEnv& planner = env();
  // The client asks the planner for the current head id and for the stored order through these two
  // functions. They hold the planner's env by reference, and the fixture keeps that for as long as
  // the client is used.
  const auto helper = std::make_shared<planner::OqClientHelper>(
      state(), planner::CurrentPurchaseOrder{
                   .headId = [&planner] { return *planner.currentHeadId().Lock(); },
                   .fromLocal =
                       [&planner](std::string_view head_id) {
                         return localorders::getPurchaseOrderFromLocal(planner, planner.state(),
                                                                       head_id);
                       }});
  const std::shared_ptr<oqclient::OqClient> own =
      oqclient::NewOqClient(state()->cacheServer, "kari@eikvoll.invalid", "hemmelig",
                            companies::EstateE().orgnum(), helper,
                            app_.app().servers().config().url())
          .value();
  // The client and the organisation's number are changed in one update, so no snapshot pairs the
  // new client with the old organisation.
  app_.Update([&](planner::PlannerState& changed) {
    changed.sdClient = own;
    changed.orgNum = companies::EstateE().orgnum();
  });

  SDPurchaseOrder order;
  order.Head.PurchaseHeadID = "own-1";
  for (int64_t assortment : {41, 42, 43}) {
    order.Head.Products.push_back(
        ParseJson<rireroro::SDExtPurchaseLine>(ToJson(Line(assortment)).value()).value());
  }
  ASSERT_EQ(localorders::PersistPurchaseOrderLocally(env(), state(), "own-1", ToJson(order).value())
                .Failure,
            "");
  // With this client the order keeps its head id, so each round can save "own-1" again. Ten rounds
  // give a merge that drops or doubles lines room to show: the answer has to hold three lines each
  // time, not just at the end.
  for (int i = 0; i < 10; ++i) {
    const ByteResult saved = Save("own-1");
    ASSERT_EQ(saved.Failure, "") << i;
    const SDPurchaseOrder answered = ParseJson<SDPurchaseOrder>(saved.Bytes).value();
    EXPECT_TRUE(answered.HasOrderNum()) << i;
    EXPECT_EQ(answered.Head.Products.size(), 3u) << i;
  }
  EXPECT_EQ(Stored("own-1").Head.Products.size(), 3u);
}

// Removing a line needs the key figures. While they cannot be read, the line has to stay in the
// trade system and on the device with its mark, so that the next save can remove it; neither a
// guess nor an older copy may decide.
TEST_F(SaveTest, ARemovedLineWaitsWhileTheKeyFiguresFail) {
  constexpr char kFigures[] = "GET /api/v2.0-beta/rest/KeyFigures";
  struct Case {
    std::string name;
    Fault fault;
  };
  // The proxy holds a copy of the figures from the first save: it must not stand in for them.
  const Case cases[] = {{"503", Fault::WithStatus(503).On(kFigures)},
                        {"lost", Fault::LoseAnswer().On(kFigures)}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string head_id = Sprintf("ph-5%d", n);
    Imported({{"PurchaseHeadId", head_id}, {"OrderNum", 9000 + n}, {"HeadStatusNum", 2}});
    ++n;
    Edit(head_id, [](SDPurchaseOrder& order) {
      order.Head.Products.push_back(
          ParseJson<rireroro::SDExtPurchaseLine>(ToJson(Line(51)).value()).value());
      order.ContractorOrders.push_back(rireroro::SDContractorOrder{.OwnershipMark = "A"});
    });
    ASSERT_EQ(Save(head_id).Failure, "") << c.name;
    ASSERT_EQ(server().PurchaseOrder(head_id)->Get("PurchaseLine").IfList()->size(), 1u);

    // The user's removal is a mark on the line and not its absence from the list. An erased line
    // would leave the save nothing to delete by.
    Edit(head_id, [](SDPurchaseOrder& order) { order.Head.Products[0].Delete = true; });
    // The contractor orders' bundle needs the figures too, so the save fails after the lines.
    server().http().Inject(c.fault);
    // The failure is that of the contractor orders, which come after the lines. The lines step
    // therefore did not fail: it put the removal off and let the save go on.
    EXPECT_THAT(Save(head_id).Failure, StartsWith("Feil ved lagring av entreprenørordre. "))
        << c.name;
    EXPECT_EQ(server().PurchaseOrder(head_id)->Get("PurchaseLine").IfList()->size(), 1u) << c.name;
    ASSERT_EQ(Stored(head_id).Head.Products.size(), 1u) << c.name;
    // The mark has to survive the failed save. Without it the line would look like any other, and
    // the next save would keep it.
    EXPECT_TRUE(purchaseorder::IsDeleteSet(&Stored(head_id).Head.Products[0])) << c.name;

    server().http().ClearFaults();
    ASSERT_EQ(Save(head_id).Failure, "") << c.name;
    EXPECT_THAT(*server().PurchaseOrder(head_id)->Get("PurchaseLine").IfList(), IsEmpty())
        << c.name;
    EXPECT_THAT(Stored(head_id).Head.Products, IsEmpty()) << c.name;
  }
}

// A removed line that another writer has deleted in the trade system meanwhile is deleted
// already: the trade system's "no such line" counts as done, and renews no login.
TEST_F(SaveTest, ARemovedLineThatTheTradeSystemNoLongerHasIsDone) {
  Imported({{"PurchaseHeadId", "ph-70"}, {"OrderNum", 9170}, {"HeadStatusNum", 2}});
  Edit("ph-70", [](SDPurchaseOrder& order) {
    order.Head.Products.push_back(
        ParseJson<rireroro::SDExtPurchaseLine>(ToJson(Line(71)).value()).value());
    order.ContractorOrders.push_back(rireroro::SDContractorOrder{.OwnershipMark = "A"});
  });
  ASSERT_EQ(Save("ph-70").Failure, "");
  Edit("ph-70", [](SDPurchaseOrder& order) { order.Head.Products[0].Delete = true; });
  // Empties the line list of the trade system's record behind the planner's back, so the device
  // still marks for removal a line that is gone there.
  Value there = server().PurchaseOrder("ph-70").value();
  there.Set("PurchaseLine", ValueList{});
  server().PutPurchaseOrder(there);

  const fixture::LogCapture log;
  const int logins = server().LoginCount();
  ASSERT_EQ(Save("ph-70").Failure, "");
  EXPECT_THAT(Stored("ph-70").Head.Products, IsEmpty());
  // An unchanged count shows that the answer was not taken for an expired login, which would have
  // led to a new one. The log must hold no error either, because the outcome is the one the user
  // wanted.
  EXPECT_EQ(server().LoginCount(), logins);
  EXPECT_EQ(log.Count({"ERROR"}), 0u) << log.Text();
}

// Line numbers end at the largest number there is: a save that would number a line past it
// fails before anything reaches the trade system, and the edits wait in the log.
TEST_F(SaveTest, ASaveThatWouldNumberALinePastTheLastNumberChangesNothing) {
  constexpr int64_t kLast = std::numeric_limits<int64_t>::max();
  // The existing line has the largest number that an int64_t can hold, so the number after it
  // cannot be represented. Any new line on this order leads to that case.
  Imported({{"PurchaseHeadId", "ph-80"},
            {"OrderNum", 9180},
            {"HeadStatusNum", 2},
            {"MessageToTransport", "t0"},
            {"PurchaseLine", ValueList{ValueMap{{"LineId", "pl-last"},
                                                {"LineNum", kLast},
                                                {"RowVersion", "1"},
                                                {"AssortmentNum", 81},
                                                {"AssortmentName", "Sort 81"}}}}});
  // Saved without a new line, the last number is no fault.
  Edit("ph-80", [](SDPurchaseOrder& order) { order.Head.MessageToTransport = "t1"; });
  ASSERT_EQ(Save("ph-80").Failure, "");
  EXPECT_EQ(Server("ph-80", "MessageToTransport"), Value("t1"));

  EditMessageAndAddLines("ph-80", "t2");
  const int lines = server().LinesCreated();
  const std::string failure = Save("ph-80").Failure;
  EXPECT_THAT(failure, StartsWith("Feil ved lagring av produktlinjer. "));
  EXPECT_THAT(failure, HasSubstr(Sprintf("%d", kLast)));
  // The message is still t1, although t2 was part of the same edit. RequireLineNumbers runs before
  // the head is sent; had the check come with the creation of the lines, t2 would have arrived and
  // the save would have failed half done.
  EXPECT_EQ(Server("ph-80", "MessageToTransport"), Value("t1"));
  EXPECT_EQ(server().LinesCreated(), lines);
  EXPECT_THAT(Logged("ph-80"), Not(IsEmpty()));
  // The one line from the trade system and the two new ones: the refused lines stay on the device.
  EXPECT_EQ(Stored("ph-80").Head.Products.size(), 3u);
}

TEST_F(SaveTest, NewSupplyPointsAreCreatedAndTheLinesFollowTheirIds) {
  // Follows a pickup point's id along the save. The pair is made on the device under an id of its
  // own, the trade system answers with another, and the line that named the first has to be sent
  // and stored with the second.
  Imported({{"PurchaseHeadId", "ph-60"}, {"OrderNum", 9100}, {"HeadStatusNum", 1}});
  ASSERT_TRUE(plannersupply::CreateNewSupplyPoints(env(), state(), "Velteplass", "ph-60", 600100,
                                                   6600100, 600200, 6600200)
                  .Success);
  const ByteResult listed = plannersupply::SupplyPointsForHeadID(env(), state(), "ph-60");
  const auto points = ParseJson<plannersupply::LocalSupplyPoints>(listed.Bytes).value();
  ASSERT_EQ(points.size(), 2u);
  const auto pickup = std::ranges::find(points, std::string(plannersupply::kPickupType),
                                        [](const auto& p) { return p.Attributes.Type; });
  Edit("ph-60", [&](SDPurchaseOrder& order) {
    rireroro::SDExtPurchaseLine line =
        ParseJson<rireroro::SDExtPurchaseLine>(ToJson(Line(61)).value()).value();
    // The line refers to the point by its id on the device, which means nothing to the trade
    // system. The supply points have to be saved before the lines for this very reason, since
    // their step gives the map from one id to the other.
    line.PickUpLocationGeoposID = pickup->Attributes.GlobalId;
    order.Head.Products.push_back(line);
  });
  ASSERT_EQ(Save("ph-60").Failure, "");
  const std::vector<Value> made = server().SupplyPoints("ph-60");
  ASSERT_EQ(made.size(), 1u);
  const std::string pickup_id = made[0].Get("PickupPoint").Get("GeopositionId").AsText();
  EXPECT_THAT(pickup_id, StartsWith("gp-"));
  const Value line = server().PurchaseOrder("ph-60")->Get("PurchaseLine").IfList()->at(0);
  EXPECT_EQ(line.Get("PickUpLocationGeoposId").AsText(), pickup_id);
  EXPECT_EQ(Stored("ph-60").Head.Products.at(0).PickUpLocationGeoposID, pickup_id);

  // The points are the trade system's now: saved again, nothing is created.
  ASSERT_EQ(Save("ph-60").Failure, "");
  EXPECT_EQ(server().SupplyPoints("ph-60").size(), 1u);
}

// A pair that the trade system made in a save that then failed is known to it at the next save:
// the lines that name its points by their ids on the device follow them to the trade system's all
// the same, whichever step the save failed at.
TEST_F(SaveTest, LinesFollowTheIdsOfPairsMadeInASaveThatFailed) {
  constexpr char kPointRoute[] = "POST /VHX/api/v1/rest/io/{head}/supplypoint";
  // In the first case one pair is made and the second is refused, so the save stops at the supply
  // points. In the second case both pairs are made and the save stops at the first line. Either
  // way the next save gets no new id for a pair that was made before, so the lines have to be
  // carried over in the save that fails.
  const struct {
    std::string name;
    Fault fault;
    std::string failure;
  } cases[] = {
      {"second pair", Fault::WithStatus(500).On(kPointRoute).After(1).Once(),
       "Feil ved lagring av snu- og velteplasser. "},
      {"first line", Fault::WithStatus(503).On(kLineRoute).Once(),
       "Feil ved lagring av produktlinjer. "},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string head_id = Sprintf("ph-63%d", n);
    Imported({{"PurchaseHeadId", head_id}, {"OrderNum", 9130 + n}, {"HeadStatusNum", 1}});
    ++n;
    for (const char* name : {"Velteplass 1", "Velteplass 2"}) {
      ASSERT_TRUE(plannersupply::CreateNewSupplyPoints(env(), state(), name, head_id, 600100,
                                                       6600100, 600200, 6600200)
                      .Success);
      app_.app().clock().Advance(1s);  // Each pair its own temporary group.
    }
    Edit(head_id, [&](SDPurchaseOrder& order) {
      // Each pickup point gets a line of its own, sorts 61 and 62. Lines that named the same point
      // could not show that one pair was followed and the other not.
      int64_t assortment = 61;
      for (const plannersupply::LocalSupplyPoint& point : Pickups(head_id)) {
        rireroro::SDExtPurchaseLine line =
            ParseJson<rireroro::SDExtPurchaseLine>(ToJson(Line(assortment++)).value()).value();
        line.PickUpLocationGeoposID = point.Attributes.GlobalId;
        order.Head.Products.push_back(line);
      }
    });
    server().http().Inject(c.fault);
    EXPECT_THAT(Save(head_id).Failure, StartsWith(c.failure));
    server().http().ClearFaults();

    ASSERT_EQ(Save(head_id).Failure, "");
    EXPECT_EQ(server().SupplyPoints(head_id).size(), 2u);
    // The points are known by the trade system's ids now.
    std::set<std::string> made;
    for (const plannersupply::LocalSupplyPoint& point : Pickups(head_id)) {
      EXPECT_THAT(point.Attributes.GlobalId, StartsWith("gp-"));
      made.insert(point.Attributes.GlobalId);
    }
    EXPECT_EQ(made.size(), 2u);
    std::set<std::string> sent;
    for (const Value& line : *server().PurchaseOrder(head_id)->Get("PurchaseLine").IfList()) {
      sent.insert(line.Get("PickUpLocationGeoposId").AsText());
    }
    // Three sets have to agree: the points' ids on the device, the ids that the lines have in the
    // trade system and the ids in the stored lines. A line left with its old id, or with none,
    // makes a set differ.
    EXPECT_EQ(sent, made);
    std::set<std::string> stored;
    for (const auto& line : Stored(head_id).Head.Products) {
      stored.insert(line.PickUpLocationGeoposID.value_or(""));
    }
    EXPECT_EQ(stored, made);
  }
}

// Each write whose answer is the record that the trade system made fails its step when a success
// comes without one, or with one without its id: a line, a supply point, a service order or a
// contractor order of defaults would pass for the trade system's, and the save for done.
TEST_F(SaveTest, AWriteAnsweredWithoutItsRecordFailsItsStepAndTheNextSaveMakesItOnce) {
  constexpr char kService[] = "POST /api/v1.1/rest/ServiceOrder";
  constexpr char kPointRoute[] = "POST /VHX/api/v1/rest/io/{head}/supplypoint";
  constexpr char kContractorRoute[] = "POST /api/v1.1/rest/ContractorOrder";
  // Each kind of write is tried with no record at all and with a record that lacks its id, as a
  // parser that fills in defaults would accept both. The injected answer takes the place of the
  // real one and nothing is made, so one of each kind is the right count after the healing save.
  const struct {
    std::string name;
    Fault fault;
    std::string failure;
  } cases[] = {
      {"line", Fault::WithStatus(200).On(kLineRoute), "Feil ved lagring av produktlinjer. "},
      {"line without id", Fault::WithStatus(200, R"({"LineNum": 1})").On(kLineRoute),
       "Feil ved lagring av produktlinjer. "},
      {"supply point", Fault::WithStatus(200, "null").On(kPointRoute),
       "Feil ved lagring av snu- og velteplasser. "},
      {"supply point without id", Fault::WithStatus(200, "{}").On(kPointRoute),
       "Feil ved lagring av snu- og velteplasser. "},
      {"service order", Fault::WithStatus(200).On(kService),
       "Feil ved lagring av entreprenørordre. "},
      {"service order without id", Fault::WithStatus(200, "{}").On(kService),
       "Feil ved lagring av entreprenørordre. "},
      {"contractor order", Fault::WithStatus(200, "null").On(kContractorRoute),
       "Feil ved lagring av entreprenørordre. "},
      {"contractor order without id",
       Fault::WithStatus(200, R"({"orderId": ""})").On(kContractorRoute),
       "Feil ved lagring av entreprenørordre. "},
      // The lines saved before a failing service order keep their ids too.
      {"service order 503", Fault::WithStatus(503).On(kService),
       "Feil ved lagring av entreprenørordre. "},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string head_id = Sprintf("ph-32%d", n);
    Imported({{"PurchaseHeadId", head_id}, {"OrderNum", 6320 + n}, {"HeadStatusNum", 2}});
    ++n;
    ASSERT_TRUE(plannersupply::CreateNewSupplyPoints(env(), state(), "Velteplass", head_id, 600100,
                                                     6600100, 600200, 6600200)
                    .Success);
    Edit(head_id, [](SDPurchaseOrder& order) {
      order.Head.Products.push_back(
          ParseJson<rireroro::SDExtPurchaseLine>(ToJson(Line(71)).value()).value());
      rireroro::SDContractorOrder added;
      added.OwnershipMark = "A";
      order.ContractorOrders.push_back(added);
    });
    const int lines = server().LinesCreated();
    const int contractors = server().ContractorOrdersCreated();
    server().http().Inject(c.fault);
    const std::string failure = Save(head_id).Failure;
    EXPECT_THAT(failure, StartsWith(c.failure));
    // The text is asked of the answers with status 200 alone, where the missing record is the
    // fault. The last case fails by its status, so it has a message of another kind.
    if (c.fault.response.status == 200) EXPECT_THAT(failure, HasSubstr("without a record"));
    server().http().ClearFaults();

    ASSERT_EQ(Save(head_id).Failure, "");
    // In the cases that fail at the service order or the contractor order, the line was already
    // made by the first save. A total of one then shows that its id was kept, whereas in the line
    // cases it shows that the second save made it.
    EXPECT_EQ(server().LinesCreated() - lines, 1);
    EXPECT_EQ(server().SupplyPoints(head_id).size(), 1u);
    EXPECT_EQ(server().ContractorOrdersCreated() - contractors, 1);
    const SDPurchaseOrder saved = Stored(head_id);
    ASSERT_EQ(saved.Head.Products.size(), 1u);
    EXPECT_TRUE(saved.Head.Products[0].LineID);
    ASSERT_EQ(saved.ContractorOrders.size(), 1u);
    EXPECT_TRUE(saved.ContractorOrders[0].OrderID);
  }
}

// A second pair drawn under the name of a pair that the trade system already has is a pair of its
// own: the known group is held by the first and is never taken over.
TEST_F(SaveTest, ANewPairNamedAsAKnownOneIsCreatedAndTheKnownOneStays) {
  Imported({{"PurchaseHeadId", "ph-61"}, {"OrderNum", 9101}, {"HeadStatusNum", 1}});
  // The save has to carry something new for the supply points to be sent along, so each pair comes
  // with a line of its own.
  const auto add_line = [&](int64_t assortment) {
    Edit("ph-61", [&](SDPurchaseOrder& order) {
      order.Head.Products.push_back(
          ParseJson<rireroro::SDExtPurchaseLine>(ToJson(Line(assortment)).value()).value());
    });
  };
  ASSERT_TRUE(plannersupply::CreateNewSupplyPoints(env(), state(), "Velteplass", "ph-61", 600100,
                                                   6600100, 600200, 6600200)
                  .Success);
  add_line(61);
  ASSERT_EQ(Save("ph-61").Failure, "");
  ASSERT_EQ(server().SupplyPoints("ph-61").size(), 1u);
  const Value known = server().SupplyPoints("ph-61")[0];

  // The name differs from the first one only by a blank in front and a small letter, so a
  // comparison that ignores these takes the two for the same. The place is another, and that is
  // how the checks below tell which pair is which.
  ASSERT_TRUE(plannersupply::CreateNewSupplyPoints(env(), state(), " velteplass", "ph-61", 610100,
                                                   6610100, 610200, 6610200)
                  .Success);
  add_line(62);
  ASSERT_EQ(Save("ph-61").Failure, "");
  const std::vector<Value> points = server().SupplyPoints("ph-61");
  ASSERT_EQ(points.size(), 2u);
  // The first pair keeps both its group and its place. Had the new pair been matched to it by
  // name, the group would still be there but with the latitude of the second.
  EXPECT_EQ(points[0].Get("GroupId"), known.Get("GroupId"));
  EXPECT_EQ(points[0].Get("PickupPoint").Get("Latitude"), known.Get("PickupPoint").Get("Latitude"));
  EXPECT_NE(points[1].Get("GroupId"), known.Get("GroupId"));

  // Both pairs stay on the device, each where it was drawn, under its own group.
  const auto local = ParseJson<plannersupply::LocalSupplyPoints>(
                         plannersupply::SupplyPointsForHeadID(env(), state(), "ph-61").Bytes)
                         .value();
  std::vector<std::string> shown;
  for (const auto& point : local) {
    // A point is shown as its group and its X. Four different entries prove that each pair kept
    // its own two places under its own group, for example the known group with 600100 and 600200.
    shown.push_back(Sprintf("%v %v", point.Attributes.GroupID, point.Geometry.X));
  }
  const std::string old_group = known.Get("GroupId").AsText();
  const std::string new_group = points[1].Get("GroupId").AsText();
  EXPECT_THAT(shown, UnorderedElementsAre(old_group + " 600100", old_group + " 600200",
                                          new_group + " 610100", new_group + " 610200"));
}

// A pair drawn since the last save is unknown to the trade system, even on an order it knows: it
// goes from the device alone.
TEST_F(SaveTest, APairDrawnSinceTheLastSaveIsDeletedWithoutTheTradeSystem) {
  Imported({{"PurchaseHeadId", "ph-62"}, {"OrderNum", 9102}, {"HeadStatusNum", 1}});
  ASSERT_TRUE(plannersupply::CreateNewSupplyPoints(env(), state(), "Snuplass", "ph-62", 600100,
                                                   6600100, 600200, 6600200)
                  .Success);
  const auto listed = [&] {
    return ParseJson<plannersupply::LocalSupplyPoints>(
               plannersupply::SupplyPointsForHeadID(env(), state(), "ph-62").Bytes)
        .value();
  };
  const std::vector<plannersupply::rireroroLocationPair> pairs =
      plannersupply::pairByGroupId(listed());
  ASSERT_EQ(pairs.size(), 1u);
  // The deletion takes a pair in the form that the host sends, so the two points found by their
  // common group are put together again here.
  const plannersupply::SupplyPointPair pair{.TurningPoint = pairs[0].turn,
                                            .PickupPoint = pairs[0].pickup};
  const planner::BoolResult deleted =
      plannersupply::DeleteSupplyPoint(env(), state(), ToJson(pair).value());
  EXPECT_EQ(deleted.Failure, "");
  EXPECT_TRUE(deleted.Success);
  EXPECT_THAT(listed(), IsEmpty());
  // The order has a number, so the trade system knows it, but no save has run since the pair was
  // drawn. Whether to ask the trade system therefore has to depend on the pair and not on the
  // order.
  EXPECT_EQ(server().http().RequestCount("DELETE /VHX/api/v1/rest/io/{head}/supplypoint/{group}"),
            0u);
}

// The e-signing service holds the order's contract envelope, the planner signs in to it with the
// account that the sync stand-in hands out.
class StampTest : public SaveTest {
 protected:
  StampTest() {
    app_.Update([&](planner::PlannerState& state) {
      auto config = std::make_shared<appconfig::Config>(*state.appConfig);
      config->SyncServerRoot = app_.sync().url();
      state.appConfig = std::move(config);
    });
    app_.sync().SetSignerLogin(standin::SyncServer::SignerLogin{
        std::string(standin::Esigning::kUser), std::string(standin::Esigning::kPassword),
        std::string(standin::Esigning::kCompany)});
  }
  // A field that is missing reads as null, so a test can ask for the mark before any save has set
  // it.
  Value Signed(std::string_view head_id) {
    const rireroro::AdditionalFields fields = Stored(head_id).AdditionalFields;
    const auto found = fields.find("contractSignedInVerified");
    return found == fields.end() ? Value() : found->second;
  }

  // Shares the app's clock, so the times of the signatures are on the planner's own time line. It
  // has to be declared ahead of the settings, which take its address when they are made.
  standin::Esigning esign_{app_.app().clock()};
  const ScopedSettings settings_{[&](Settings& s) {
    s.Documents.Esigning = esign_.url();
    s.Servers.OqAuthPrefix = "hello";
    s.Servers.OqAuthKey = "6B6c316e";
  }};
};

TEST_F(StampTest, ASaveMarksTheContractSignedOnceBuyerSellerAndCoSignerHaveSigned) {
  const std::string envelope = esign_.AddEnvelope(
      {.documents = {{.name = "Kontrakt"}},
       .recipients = {{.email = "kjoper@skog.invalid", .role = "buyer"},
                      {.email = "selger@skog.invalid", .role = "seller"},
                      {.email = "medselger@skog.invalid", .role = "cosigner1"}}});
  Imported({{"PurchaseHeadId", "ph-70"}, {"OrderNum", 9200}, {"HeadStatusNum", 2}});
  Edit("ph-70", [&](SDPurchaseOrder& order) {
    // These two fields steer the check: the first names the envelope to ask for, and the second
    // lists the co-signers in rows of cells, with the address in the cell of the column "email".
    // That address has to be the third recipient's, or the co-signer could not be matched to a
    // signature.
    order.AdditionalFields["verifiedContractEnvelopeKey"] = "/envelopes/" + envelope;
    order.AdditionalFields["coSigners"] = ValueMap{
        {"rows",
         ValueList{ValueMap{{"cells", ValueList{ValueMap{{"column", "email"},
                                                         {"value", "medselger@skog.invalid"}}}}}}}};
  });

  const Time now = app_.app().clock().Now();
  // The signers go by their place in the envelope: 0 is the buyer, 1 the seller and 2 the
  // co-signer. With the first two alone the contract must not count as signed.
  esign_.Sign(envelope, 0, now);
  esign_.Sign(envelope, 1, now);
  ASSERT_EQ(Save("ph-70").Failure, "");
  EXPECT_TRUE(Signed("ph-70").IsNull());  // The co-signer has not signed yet.

  esign_.Sign(envelope, 2, now);
  // No edit is pending, so the head is not sent again, yet the stamp is set: a save checks the
  // signatures whether or not the head had changes.
  ASSERT_EQ(Save("ph-70").Failure, "");
  EXPECT_EQ(Signed("ph-70"), Value(true));

  // Once stamped, the service is not asked again.
  const size_t asked = esign_.server().RequestCount(standin::Esigning::kGetEnvelope) +
                       esign_.server().RequestCount(standin::Esigning::kQueryOne);
  ASSERT_EQ(Save("ph-70").Failure, "");
  EXPECT_EQ(esign_.server().RequestCount(standin::Esigning::kGetEnvelope) +
                esign_.server().RequestCount(standin::Esigning::kQueryOne),
            asked);
  EXPECT_EQ(Signed("ph-70"), Value(true));
}

// The sign of life goes out when an order is opened, ahead of the order's guard and of any
// reading. Neither order is stored here, so both openings fail later on, which does not matter to
// the test, and their results are not looked at.
TEST_F(SaveTest, OpeningAnOrderSendsASignOfLifeOncePerInterval) {
  constexpr char kSessions[] = "UMSession";
  app_.app().servers().PublishLayer(kSessions);
  WhenOpeningPurchaseOrder(env(), state(), "ph-31");
  WhenOpeningPurchaseOrder(env(), state(), "ph-32");
  const auto rows = app_.sync().Rows(kSessions);
  // The clock stands between the two openings, so the second falls into the same interval and
  // sends nothing, although it is for another order. The one row therefore names the first.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(app_.sync().Attribute(kSessions, rows.begin()->first, "_headId").AsText(), "ph-31");
}

// The supply points are reconciled with those the trade system has now: an older copy kept by the
// proxy would not hold the pair created since, and the pair would be created again.
TEST_F(SaveTest, SupplyPointsThatCannotBeReadFailTheStepAndNothingIsCreatedTwice) {
  constexpr char kReadPoints[] = "GET /VHX/api/v1/rest/io/{head}/supplypoint";
  Imported({{"PurchaseHeadId", "ph-61"}, {"OrderNum", 9110}, {"HeadStatusNum", 1}});
  ASSERT_TRUE(plannersupply::CreateNewSupplyPoints(env(), state(), "Velteplass", "ph-61", 600100,
                                                   6600100, 600200, 6600200)
                  .Success);
  Edit("ph-61", [&](SDPurchaseOrder& order) {
    order.Head.Products.push_back(
        ParseJson<rireroro::SDExtPurchaseLine>(ToJson(Line(62)).value()).value());
  });
  // This save makes the pair in the trade system. A list of supply points that the proxy read
  // before that would be without it, and reconciling against such a list is what would make the
  // pair a second time.
  ASSERT_EQ(Save("ph-61").Failure, "");
  ASSERT_EQ(server().SupplyPoints("ph-61").size(), 1u);

  int64_t assortment = 63;
  for (const Fault& fault :
       {Fault::WithStatus(503).On(kReadPoints), Fault::LoseAnswer().On(kReadPoints)}) {
    // A new line, so that the supply points are saved with it.
    Edit("ph-61", [&](SDPurchaseOrder& order) {
      order.Head.Products.push_back(
          ParseJson<rireroro::SDExtPurchaseLine>(ToJson(Line(assortment++)).value()).value());
    });
    server().http().Inject(fault);
    EXPECT_THAT(Save("ph-61").Failure, StartsWith("Feil ved lagring av snu- og velteplasser. "));
    server().http().ClearFaults();
    // After both kinds of failed read there is still one pair. The step has to stop at the read,
    // because with an unknown state in the trade system it cannot tell a new pair from one already
    // made.
    EXPECT_EQ(server().SupplyPoints("ph-61").size(), 1u);
  }
  ASSERT_EQ(Save("ph-61").Failure, "");
  EXPECT_EQ(server().SupplyPoints("ph-61").size(), 1u);
}

}  // namespace
}  // namespace ovra::ordersave
