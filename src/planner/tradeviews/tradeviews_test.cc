/*
 * Runs the trade views against a simulated trade system and checks the JSON they give, their
 * failure texts and what reaches the server. The fixture logs the planner in and seeds the orders;
 * a test then adds its own volumes, files or heads and calls the view functions with the current
 * state(). Persist stores a purchase order locally, which the delivered-to-road checks read their
 * supply points from. Failures are provoked by taking the server down, by bad answers or by
 * clearing sdClient in the state. The period shaping needs none of this and is tested without the
 * fixture, and the municipality tests add a second server through scoped settings.
 */
#include <gmock/gmock.h>

#include <limits>
#include <random>

#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/lifecycle/trade_client.h"
#include "planner/localorders/store.h"
#include "planner/tradeviews/attachments.h"
#include "planner/tradeviews/codebooks.h"
#include "planner/tradeviews/delivered_to_road.h"
#include "planner/tradeviews/resale.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"
#include "testing/registers/registers.h"
#include "testing/timber_trade/timber_trade.h"

namespace ovra::tradeviews {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char kUser[] = "ola@askdal.invalid";
constexpr char kPassword[] = "pw";

// A contractor order as a service order's search lists it. The item serves as both order number
// and service item number, and the status is 2 in every row.
Value SearchRow(std::string_view id, int64_t item) {
  return ValueMap{{"orderId", std::string(id)},
                  {"orderNum", item},
                  {"serviceItemNum", item},
                  {"orderStatusNum", 2}};
}

// The planner logged in to the trade system's stand-in through the proxy. Purchase head ph-9
// (order number 4711) is served by so-1, with co-h harvesting and co-f forwarding; ph-8 has no
// service order.
class TradeViewsTest : public ::testing::Test {
 protected:
  TradeViewsTest() {
    // The user and the published endpoint must be in place before the login below, which needs
    // both the credentials and the address.
    trade_.AddUser({.username = kUser,
                    .password = kPassword,
                    .roles = {"planneruser"},
                    .org_number = org_num_});
    app_.PublishTradeEndpoint(org_num_, trade_.url());
    // A failed login is recorded without leaving the constructor, so the seeding still runs and
    // the test is marked as failed.
    if (const Status in = planner::LogInToTradeSystem(app_.planner(), kUser, kPassword); !in) {
      ADD_FAILURE() << in.error().text();
    }
    fixture::UseOrders(app_);
    // co-f is listed ahead of co-h although its item number is the higher, so the rows do not
    // arrive in item order.
    trade_.PutServiceOrder(ValueMap{{"orderId", "so-1"}, {"tradeOrderId", "ph-9"}}, 4711,
                           ValueList{SearchRow("co-f", 2), SearchRow("co-h", 1)});
    // Both contractor orders get the same head, service order and line l-1 of 100; only the id
    // tells them apart here.
    for (const char* id : {"co-h", "co-f"}) {
      trade_.AddContractorOrder({.id = id,
                                 .head_id = "ph-9",
                                 .service_order_id = "so-1",
                                 .order_num = 4711,
                                 .forest_owner = "Ola Skog",
                                 .lines = {{.id = "l-1",
                                            .assortment_num = 1,
                                            .assortment_name = "Gran sagtømmer",
                                            .contracted_volume = 100}}});
      trade_.PutOrder(id, ValueMap{{"sellerParty", ValueMap{{"orgNum", "911"}, {"name", "Lag"}}}});
    }
    // Both heads are known to the trade system, but only ph-9 was given a service order above.
    // That makes ph-8 the case of an order without one.
    trade_.AddPurchaseHead(ValueMap{{"PurchaseHeadId", "ph-9"}, {"OrderNum", 4711}});
    trade_.AddPurchaseHead(ValueMap{{"PurchaseHeadId", "ph-8"}, {"OrderNum", 4712}});
  }
  // The body of a destructor runs before the members are destroyed, so the server and the app are
  // still there while the refresh ends. Either message ends the wait, as the refresh may succeed
  // or fail.
  ~TradeViewsTest() override {
    // The login refreshes the older interface's token in the background.
    log_.Await({"Retro token background refresh ok", "Unable to refresh retro token from web"});
  }

  bool Logged(std::string_view part) const { return log_.Holds(part); }
  planner::PlannerEnv& env() { return app_.env(); }
  planner::PlannerStatePtr state() { return app_.state(); }
  // Stores a head with the given supply points, a JSON list, under order number 4711 whatever the
  // head id. An ASSERT leaves only this helper, so the calling test goes on after a failed store
  // but is marked as failed.
  void Persist(std::string_view head_id, std::string_view supply_points) {
    const std::string json =
        Sprintf(R"({"head": {"PurchaseHeadId": "%s", "OrderNum": 4711, "HeadStatusNum": 2,
                             "SellerName": "Skog AS", "SupplyPoint": %s}})",
                head_id, supply_points);
    ASSERT_EQ(localorders::PersistPurchaseOrderLocally(env(), state(), head_id, json).Failure, "");
  }
  // One volume group of a supply point, in the shape PutVolumeDelivered is given.
  static Value Group(double ready, double connected, bool delivered) {
    return ValueMap{{"VolumeReadyToShip", ready},
                    {"VolumeConnected", connected},
                    {"EverythingDeliveredToRoad", delivered}};
  }
  // Decodes the view's JSON back into its struct, so a field left out of the JSON reads as its
  // default, such as an empty UserErrMsg.
  EverythingDeliveredToRoad Check(std::string_view head_id) {
    return ParseJson<EverythingDeliveredToRoad>(
               CheckIsEverythingDeliveredToRoadJSON(env(), state(), head_id))
        .value();
  }

  // The order of the members matters: the log capture is built first and destroyed last, so it
  // covers the app's whole life, and trade_ is built after app_ because it takes the app's clock.
  const fixture::LogCapture log_;
  fixture::PlannerApp app_;
  const std::string org_num_ = companies::Ulvmark().orgnum();
  standin::TimberTrade trade_{app_.app().clock()};
};

// The three entries cover a period with one shipment still free, one where the only shipment is
// connected, and one with no shipments at all.
TEST(ResaleVMPeriods, ShapeEachDeliveryPeriod) {
  const auto element = ParseJson<rireroro::SDPurchaseResaleElement>(R"({
      "PurchaseOrderDeliveryScheduleList": [
        {"Period": 3, "Vol": 120, "VolSource": 80,
         "Shipments": [{"VolReadyToShip": 10, "SODeliveryScheduleId": "so-1"},
                       {"VolReadyToShip": 15}]},
        {"Period": 4, "Vol": 5, "VolSource": 5, "VolConnected": 5,
         "Shipments": [{"VolReadyToShip": 1, "SODeliveryScheduleId": "so-2"}]},
        {"Period": 5, "Vol": 0, "VolSource": 0}]})")
                           .value();
  // Compares the whole text, so the key names, their order and the defaults written out as false
  // and 0 are all fixed by this check.
  EXPECT_EQ(ToJson(NewResaleVMPeriod(element)).value(),
            R"js([{"title":"Periode 3","connectButtonEnabled":true,"allocatedVolume":"120 (80)",)js"
            R"js("connectedVolume":0,"readyForTransportVolume":25},)js"
            R"js({"title":"Periode 4","connectButtonEnabled":false,"allocatedVolume":"5 (5)",)js"
            R"js("connectedVolume":5,"readyForTransportVolume":1},)js"
            R"js({"title":"Periode 5","connectButtonEnabled":false,"allocatedVolume":"0 (0)",)js"
            R"js("connectedVolume":0,"readyForTransportVolume":0}])js");
  // An element without schedule entries gives an empty list, not a failure.
  EXPECT_TRUE(NewResaleVMPeriod({}).empty());
  EXPECT_EQ(EmptyKeyFiguresVM(), R"({"title":"","values":[[]],"updated":0})");

  // The trade system's volumes: a sum beyond the range stops at its end.
  const auto huge = ParseJson<rireroro::SDPurchaseResaleElement>(R"({
      "PurchaseOrderDeliveryScheduleList": [{"Period": 1, "Shipments": [
        {"VolReadyToShip": 9223372036854775807}, {"VolReadyToShip": 9223372036854775807}]}]})")
                        .value();
  // Adding the two largest values would overflow int64_t, which is undefined behaviour for a plain
  // signed sum; the expected result is 9223372036854775807.
  EXPECT_EQ(NewResaleVMPeriod(huge).at(0).ReadyForTransportVolume,
            std::numeric_limits<int64_t>::max());
}

TEST_F(TradeViewsTest, ChecksAndMarksEverythingDeliveredToRoadAndShowsKeyFigures) {
  // sp-1 has a pickup point and sp-2 only its group id; both count as supply points in the checks
  // below.
  Persist("ph-9", R"([{"GroupId": "sp-1", "PickupPoint": {"GeoPositionId": "g-1"}},
                      {"GroupId": "sp-2"}])");
  // The message adds up the ready volumes over both supply points, 30 + 12 = 42. The connected 40
  // is not part of it.
  trade_.PutVolumeDelivered("ph-9", "sp-1", ValueList{Group(30, 40, true)});
  trade_.PutVolumeDelivered("ph-9", "sp-2", ValueList{Group(12, 0, true)});
  const EverythingDeliveredToRoad all = Check("ph-9");
  EXPECT_TRUE(all.IsEverythingDeliveredToRoadFlagSet);
  EXPECT_TRUE(all.ShouldShowEverythingDeliveredToRoadSwitch);
  EXPECT_EQ(all.UserMessage, "42 m³ meldt TrKlart");
  EXPECT_EQ(all.UserErrMsg, "");

  // Now one group of sp-2 is not delivered and no group has ready volume left. The connected
  // volumes of 3 and 40 do not make up for that, so the flag is off, the switch is hidden and the
  // message says that ready volume is missing.
  trade_.PutVolumeDelivered("ph-9", "sp-2", ValueList{Group(0, 0, false), Group(0, 3, true)});
  trade_.PutVolumeDelivered("ph-9", "sp-1", ValueList{Group(0, 40, true)});
  const EverythingDeliveredToRoad none = Check("ph-9");
  EXPECT_FALSE(none.IsEverythingDeliveredToRoadFlagSet);
  EXPECT_FALSE(none.ShouldShowEverythingDeliveredToRoadSwitch);
  EXPECT_EQ(none.UserMessage, "Mangler TrKlart volum");

  // What stops the check, each answered as the reason alone.
  Persist("ph-8", R"([{"GroupId": "sp-8"}])");
  // ph-7 is stored with an empty supply point list, ph-8 has a supply point but no service order,
  // and ph-404 is not stored at all.
  Persist("ph-7", "[]");
  for (const auto& [head_id, reason] :
       std::vector<std::pair<std::string, std::string>>{{"ph-8", "Mangler entreprenørordre"},
                                                        {"ph-7", "Mangler hentested"},
                                                        {"ph-404", "Ukjent IO"}}) {
    // The expected text has no userMessage key, so the comparison also fails if a message is given
    // beside the reason.
    EXPECT_EQ(CheckIsEverythingDeliveredToRoadJSON(env(), state(), head_id),
              Sprintf(R"({"isEverythingDeliveredToRoadFlagSet":false,)"
                      R"("shouldShowEverythingDeliveredToRoadSwitch":false,"userErrMsg":"%v"})",
                      reason))
        << head_id;
  }

  // Each stored supply point is marked by its own entry, in the order in which the head lists
  // them.
  ASSERT_OK(MarkEverythingDeliveredToRoad(env(), state(), "ph-9"));
  EXPECT_THAT(trade_.MarkedDelivered(), ElementsAre("ph-9/sp-1", "ph-9/sp-2"));
  // The blank group id comes second: sp-6 is marked before the call fails, and the mark stays. A
  // failed call can therefore have marked part of the order.
  Persist("ph-6", R"([{"GroupId": "sp-6"}, {"GroupId": ""}])");
  EXPECT_THAT(MarkEverythingDeliveredToRoad(env(), state(), "ph-6"),
              FailsWith("mangler hentested"));
  EXPECT_THAT(trade_.MarkedDelivered(), ElementsAre("ph-9/sp-1", "ph-9/sp-2", "ph-6/sp-6"));
  EXPECT_THAT(MarkEverythingDeliveredToRoad(env(), state(), "ph-404"), FailsWith("ukjent IO"));

  // Gives line l-1 of the harvesting order some production before the figures of ph-9 are read.
  trade_.AddProduction("co-h", "l-1", 12.4);
  const planner::ByteResult figures = KeyFiguresVM_JSON(env(), state(), "ph-9");
  // Stops here on a failure, since these bytes are also the reference for the read made while the
  // server is down.
  ASSERT_EQ(figures.Failure, "");
  EXPECT_THAT(figures.Bytes, HasSubstr("Gran sagtømmer"));
  EXPECT_THAT(figures.Bytes, HasSubstr(R"("title":"Ola Skog)"));
  // An order without a service order is none the trade client knows: the empty view.
  EXPECT_EQ(KeyFiguresVM_JSON(env(), state(), "ph-8").Bytes, EmptyKeyFiguresVM());
  // Nor is a blank head id, which the trade system's search would take for any head.
  EXPECT_EQ(KeyFiguresVM_JSON(env(), state(), " ").Bytes, EmptyKeyFiguresVM());
  // An empty head id gives an empty list for the attachments too.
  EXPECT_EQ(ContractorOrderAttachmentList(env(), state(), "").Bytes, "[]");

  // With the trade system down a read answers its copy or says that it could not tell, never
  // another state; the mark fails.
  const std::string checked = CheckIsEverythingDeliveredToRoadJSON(env(), state(), "ph-9");
  // The reference answer above had to be read before this line, while the server still answered.
  trade_.http().SetDown(true);
  const std::string down = CheckIsEverythingDeliveredToRoadJSON(env(), state(), "ph-9");
  // Two outcomes are accepted: the same answer as before, or one that carries an error text. A
  // changed state without an error would fail the test.
  if (down != checked) EXPECT_THAT(down, HasSubstr(R"("userErrMsg")"));
  const std::string figures_down = KeyFiguresVM_JSON(env(), state(), "ph-9").Bytes;
  if (figures_down != figures.Bytes) EXPECT_EQ(figures_down, EmptyKeyFiguresVM());
  EXPECT_FALSE(MarkEverythingDeliveredToRoad(env(), state(), "ph-9").has_value());
  trade_.http().SetDown(false);

  // state() is called anew in each check below, so those calls see the snapshot without a client.
  app_.Update([](planner::PlannerState& s) { s.sdClient = nullptr; });
  // The check gives the user a Norwegian text for the missing client, while the mark gives a plain
  // error.
  EXPECT_EQ(Check("ph-9").UserErrMsg, "Mangler kobling til RireRoro");
  EXPECT_THAT(MarkEverythingDeliveredToRoad(env(), state(), "ph-9"), FailsWith("sdClient is nil"));
}

TEST_F(TradeViewsTest, AContractorOrderRowWithoutAnIdIsNoOrderToAskAbout) {
  // The service order is found and has two rows, but neither has an id, so there is no contractor
  // order to build figures from.
  trade_.PutServiceOrder(ValueMap{{"orderId", "so-5"}, {"tradeOrderId", "ph-5"}}, 4715,
                         ValueList{SearchRow("", 1), SearchRow("", 2)});
  trade_.AddPurchaseHead(ValueMap{{"PurchaseHeadId", "ph-5"}, {"OrderNum", 4715}});
  // Drops the requests made by the login and the set-up, so the loop below judges only those of
  // the key figures call.
  trade_.http().ClearRequests();
  EXPECT_EQ(KeyFiguresVM_JSON(env(), state(), "ph-5").Bytes, EmptyKeyFiguresVM());
  // An empty id would show in a URL in one of two ways: as an empty orderId parameter followed by
  // another, or as a path that ends in a slash.
  for (const http::Request& request : trade_.http().Requests()) {
    EXPECT_THAT(request.url, Not(HasSubstr("orderId=&"))) << request.url;
    EXPECT_THAT(request.url, Not(testing::EndsWith("/"))) << request.url;
  }
}

// The trade system's volumes are summed as it gives them: a sum beyond the integer range shows
// its end instead of wrapping round, or worse.
TEST_F(TradeViewsTest, KeyFigureSumsBeyondTheRangeShowItsEnd) {
  // Each of the two lines below is contracted for the largest int64_t, so their sum is already out
  // of range with the second one.
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  trade_.PutServiceOrder(ValueMap{{"orderId", "so-7"}, {"tradeOrderId", "ph-7"}}, 4707,
                         ValueList{SearchRow("co-7", 1)});
  trade_.AddContractorOrder(
      {.id = "co-7",
       .head_id = "ph-7",
       .service_order_id = "so-7",
       .order_num = 4707,
       .lines = {{.id = "l-1", .assortment_num = 1, .contracted_volume = kMost},
                 {.id = "l-2", .assortment_num = 2, .contracted_volume = kMost}}});
  trade_.PutOrder("co-7", ValueMap{{"sellerParty", ValueMap{{"orgNum", "911"}, {"name", "Lag"}}}});
  trade_.AddPurchaseHead(ValueMap{{"PurchaseHeadId", "ph-7"}, {"OrderNum", 4707}});
  const planner::ByteResult figures = KeyFiguresVM_JSON(env(), state(), "ph-7");
  ASSERT_EQ(figures.Failure, "");
  const ValueList rows = ParseJson(figures.Bytes).value().Get("values").AsList();
  // Two order lines are expected to give four rows, with the sum in the last. The size is asserted
  // before rows[3] is read, as a shorter list would make that access invalid.
  ASSERT_EQ(rows.size(), 4u) << figures.Bytes;
  const ValueList& sum = rows[3].AsList();
  ASSERT_GE(sum.size(), 2u);
  EXPECT_EQ(sum[0].AsText(), "Sum");
  // The sum cell must show 9223372036854775807, the same figure as a single line, and not a
  // negative number.
  EXPECT_EQ(sum[1].AsText(), std::to_string(kMost));
}

TEST_F(TradeViewsTest, ListsAddsDownloadsAndDeletesTheOrdersFiles) {
  // The bytes begin with the PNG signature, while the file that holds them is named kart.pdf. The
  // download check further down relies on that mismatch.
  const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR";
  trade_.AddFile({.id = "a", .order_id = "so-1", .filename = "a.txt", .data = "a"});
  // File b is attached to both the service order and the contractor order co-h, which sets up the
  // duplicate for the listing.
  trade_.AddFile({.id = "b", .order_id = "so-1", .filename = "b.txt", .data = "b"});
  trade_.AddFile({.id = "b", .order_id = "co-h", .filename = "b.txt", .data = "b"});
  trade_.AddFile({.id = "c", .order_id = "co-h", .filename = "kart.pdf", .data = png});

  const planner::ByteResult listed = ContractorOrderAttachmentList(env(), state(), "ph-9");
  ASSERT_EQ(listed.Failure, "");
  std::vector<std::string> shown;
  // Reduces each entry to its id and whether it may be deleted, so that one comparison covers
  // order, duplicates and rights.
  for (const AttachmentInfo& file : ParseJson<std::vector<AttachmentInfo>>(listed.Bytes).value()) {
    shown.push_back(file.Info.FileID + (file.CanDelete ? " deletable" : " kept"));
  }
  // b appears once and as deletable, so the service order's copy wins over the one on co-h. c
  // exists only on the contractor order and cannot be deleted.
  EXPECT_THAT(shown, ElementsAre("a deletable", "b deletable", "c kept"));
  // Without a service order there is nothing to list, which is an empty list and not a failure.
  EXPECT_EQ(ContractorOrderAttachmentList(env(), state(), "ph-8").Bytes, "[]");

  // The file is given under the purchase head but is stored on its service order so-1, where it
  // joins a and b as the third. The name has letters outside ASCII to show that they survive the
  // upload.
  ASSERT_OK(AddContractorOrderAttachment(env(), state(), "ph-9", "æøå.pdf", "Fra planlegger",
                                         "application/pdf", "%PDF-1.4"));
  const auto files = trade_.Files("so-1");
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[2].filename, "æøå.pdf");
  EXPECT_EQ(files[2].data, "%PDF-1.4");

  // The type comes from the bytes, not the name; the order is the one last stored.
  Persist("ph-9", "[]");
  // c belongs to co-h, which is reached through the current head ph-9; the call itself is given no
  // head id.
  const ContractorOrderAttachment map = DownloadContractorOrderAttachment(env(), state(), "c");
  ASSERT_EQ(map.Failure, "");
  EXPECT_EQ(map.Data, png);
  EXPECT_EQ(map.Filename, "kart.pdf");
  EXPECT_EQ(map.ContentType, "image/png");
  // An unknown file id fails at the download itself, after the order was found, and so has another
  // text than the failure below.
  EXPECT_THAT(DownloadContractorOrderAttachment(env(), state(), "x").Failure,
              StartsWith("Klarte ikke laste ned vedlegg: "));
  *env().currentHeadId().Lock() = "ph-8";
  // With ph-8 as the current head no order can be found, so the same file id that worked above
  // fails at the earlier step.
  EXPECT_THAT(DownloadContractorOrderAttachment(env(), state(), "c").Failure,
              StartsWith("Klarte ikke hente ID: "));

  // One of so-1's three files goes, which leaves two. Deleting the same id again is reported as a
  // failure, not passed over as already done.
  EXPECT_TRUE(DeleteContractorOrderAttachment(env(), state(), "a").Success);
  EXPECT_EQ(trade_.Files("so-1").size(), 2u);
  EXPECT_THAT(DeleteContractorOrderAttachment(env(), state(), "a").Failure, Not(IsEmpty()));

  // A server error on the file listing must show as a failure. An empty list would look like an
  // order without attachments.
  trade_.http().Inject(standin::Fault::WithStatus(500).On("GET /api/v1.1/rest/File/Order/{id}"));
  EXPECT_THAT(ContractorOrderAttachmentList(env(), state(), "ph-9").Failure,
              StartsWith("Klarte ikke laste vedleggslisteinfo. "));
}

TEST_F(TradeViewsTest, PassesResaleToTheTradeSystem) {
  // Only ph-9 is given an answer for this path, so ph-404 below is the failing case of the same
  // call.
  trade_.PutRetroAnswer("v1/rest/shipment/resale/orderlines/ph-9",
                        ParseJson(R"([{"PurchaseHeadId": "ph-9"}])").value());
  // The bytes are compared exactly: compact JSON with the trade system's own key, PurchaseHeadId.
  EXPECT_EQ(GetExtResaleOrderLines(state(), "ph-9").Bytes, R"([{"PurchaseHeadId":"ph-9"}])");
  EXPECT_THAT(GetExtResaleOrderLines(state(), "ph-404").Failure,
              StartsWith("Klarte ikke laste videresalg. "));
  // Must come before the connection is created: pl-1 has none yet and the call fails, while the
  // same call succeeds further down.
  EXPECT_THAT(GetExtResaleExistingConnections(state(), "pl-1").Failure,
              StartsWith("Klarte ikke laste eksisterende koblinger. "));

  const planner::ByteResult created = CreateExtResaleConnection(state(), "sh-1", "sol-1", "pl-1");
  ASSERT_EQ(created.Failure, "");
  EXPECT_THAT(created.Bytes, HasSubstr("sh-"));
  // Reads the new connection back by its purchase line, which shows that the sale head id was
  // passed on and stored.
  const std::string connections = GetExtResaleExistingConnections(state(), "pl-1").Bytes;
  EXPECT_THAT(connections, HasSubstr(R"("SaleHeadId":"sh-1")"));
  EXPECT_TRUE(DeleteExtResaleConnection(state(), "sh-2", "so-9").Success);
  // Blank ids are not stopped before the client; the failure comes back as the usual text followed
  // by the cause.
  EXPECT_THAT(DeleteExtResaleConnection(state(), "", "").Failure,
              StartsWith("Klarte ikke fjerne kobling. "));

  // Sets all six fields that ReadConnection looks at, with the volume as text.
  const std::string connection =
      R"({"SaleHeadId": "sh-1", "SODeliveryScheduleId": "sod-1", "PuODeliveryScheduleId": "pud-1",
          "VolConnected": "10", "IsDeliverySourceOwner": true, "ShipmentId": "s-1"})";
  EXPECT_TRUE(CreateOrUpdateResaleConnection(state(), connection).Success);
  EXPECT_TRUE(CreateOrUpdateResale(state(), connection).Success);
  // Counted after the two successful saves, for later comparison. The path is counted in both
  // spellings, VHX and vhx, so that a save sent under either one is seen.
  const size_t sent = trade_.http().RequestCount("POST /VHX/api/shipment/SaveShipmentConnection") +
                      trade_.http().RequestCount("POST /vhx/api/shipment/SaveShipmentConnection");
  // abc is no JSON at all and [1] is JSON of the wrong kind; both must fail while decoding.
  EXPECT_THAT(CreateOrUpdateResale(state(), "abc").Failure,
              StartsWith("Uventa JSON-format 'abc'. "));
  EXPECT_THAT(CreateOrUpdateResaleConnection(state(), "[1]").Failure,
              StartsWith("Noe gikk feil, forventa SDSaveShipmentConnection. "));
  // JSON that names no connection is none to save, not the save of an empty one.
  for (const std::string empty : {"null", "{}", R"({"saleHead": "sh-1"})"}) {
    const planner::BoolResult connected = CreateOrUpdateResaleConnection(state(), empty);
    EXPECT_FALSE(connected.Success) << empty;
    EXPECT_THAT(connected.Failure,
                StartsWith("Noe gikk feil, forventa SDSaveShipmentConnection. "));
    const planner::BoolResult resold = CreateOrUpdateResale(state(), empty);
    EXPECT_FALSE(resold.Success) << empty;
    EXPECT_THAT(resold.Failure, StartsWith(Sprintf("Uventa JSON-format '%v'. ", empty)));
  }
  // The count is unchanged, so none of the refused inputs led to a save request.
  EXPECT_EQ(trade_.http().RequestCount("POST /VHX/api/shipment/SaveShipmentConnection") +
                trade_.http().RequestCount("POST /vhx/api/shipment/SaveShipmentConnection"),
            sent);
}

TEST_F(TradeViewsTest, AnswersTheCodeBooks) {
  // The second assortment is marked inactive and must be missing from the answer, while the first
  // must be there.
  trade_.SetAssortmentCodebook(ParseJson(R"({"Assortments": [
      {"Key": 1, "Value": "Sagtømmer"}, {"Key": 2, "Value": "Gammel", "Inactive": true}]})")
                                   .value());
  const planner::ByteResult assortments = GetCodebookAssortments_JSON(state());
  ASSERT_EQ(assortments.Failure, "");
  EXPECT_THAT(assortments.Bytes, HasSubstr("Sagtømmer"));
  EXPECT_THAT(assortments.Bytes, Not(HasSubstr("Gammel")));

  trade_.SetTransportCodebook(
      ParseJson(R"({"TrAdms": [{"OrgNum": "1", "Key": 2, "Value": "Adm"}]})").value());
  EXPECT_THAT(GetCodeBookTransport_CodeBookTransportJson(state()).Bytes, HasSubstr("Adm"));
  // Only the start of a JSON list is checked here, not what it holds.
  EXPECT_THAT(GetMeasurementMethods(state()).Bytes, StartsWith("["));
  EXPECT_THAT(GetMeasuringPoints(state()).Bytes, StartsWith("["));

  // Down, the trade system's lists are answered from their copies.
  const std::string transport = GetCodeBookTransport_CodeBookTransportJson(state()).Bytes;
  // The transport list was read once above while the server was up, so there is a copy to answer
  // from.
  trade_.http().SetDown(true);
  EXPECT_EQ(GetCodeBookTransport_CodeBookTransportJson(state()).Bytes, transport);
  trade_.http().SetDown(false);
  app_.Update([](planner::PlannerState& s) { s.sdClient = nullptr; });
  // Having a copy does not help when the client is missing: the call fails and does not answer
  // with the list it gave a moment ago.
  EXPECT_EQ(GetCodeBookTransport_CodeBookTransportJson(state()).Failure,
            "Innlasting av kodebok transport feilet. no trade client");
  EXPECT_THAT(GetCodeBook_CodeBookJson(state()).Failure,
              StartsWith("Innlasting av kodebok feilet. "));
}

TEST_F(TradeViewsTest, GarbledInputAndAnswersFailClearly) {
  Persist("ph-9", R"([{"GroupId": "sp-1"}])");
  // The route is overridden in both spellings of the path, so the HTML answer is met whichever one
  // the client uses.
  for (const char* route :
       {"GET /vhx/api/v1/rest/io/{head}/supplypoint/{sp}/VolumeDeliveredToRoadGroup",
        "GET /VHX/api/v1/rest/io/{head}/supplypoint/{sp}/VolumeDeliveredToRoadGroup"}) {
    trade_.http().Route(route, http::TextResponse(200, "<html>"));
  }
  // The answer has status 200, so the failure has to come from reading the body and not from the
  // status.
  EXPECT_EQ(Check("ph-9").UserErrMsg, "Feil ved innlasting");

  // The fixed seed makes each run use the same sequence, so a failing input can be produced again.
  std::mt19937 random(5);
  const std::string connection =
      R"({"SaleHeadId": "sh-1", "VolConnected": "10", "IsDeliverySourceOwner": true})";
  for (int i = 0; i < 100; ++i) {
    std::string bytes = connection;
    // Overwrites up to three bytes; the same position may be drawn twice. The string still has its
    // full length here, so the modulo never divides by zero.
    for (int n = 0; n < 3; ++n) bytes[random() % bytes.size()] = static_cast<char>(random());
    // Every third round is also cut short, possibly to nothing, which covers truncated input.
    if (i % 3 == 0) bytes.resize(random() % bytes.size());
    const planner::BoolResult saved = CreateOrUpdateResale(state(), bytes);
    // Some damaged texts still decode to a connection, so no fixed outcome is expected. What must
    // hold is that success comes with an empty failure text and a failed save with one that is not
    // empty.
    EXPECT_NE(saved.Success, !saved.Failure.empty()) << bytes;
    // The ids are 0 to 11 arbitrary bytes, so they include the empty id and may hold zero bytes or
    // text that is not valid UTF-8.
    std::string id(random() % 12, '\0');
    for (char& c : id) c = static_cast<char>(random());
    // No order is stored under such an id: the check must give a reason, the mark and the download
    // must fail, and the list and the figures must be empty or carry a failure.
    EXPECT_THAT(Check(id).UserErrMsg, Not(IsEmpty()));
    EXPECT_FALSE(MarkEverythingDeliveredToRoad(env(), state(), id).has_value());
    const planner::ByteResult listed = ContractorOrderAttachmentList(env(), state(), id);
    EXPECT_TRUE(listed.Bytes == "[]" || !listed.Failure.empty()) << listed.Bytes;
    const planner::ByteResult figures = KeyFiguresVM_JSON(env(), state(), id);
    EXPECT_TRUE(figures.Bytes == EmptyKeyFiguresVM() || !figures.Failure.empty()) << figures.Bytes;
    EXPECT_THAT(DownloadContractorOrderAttachment(env(), state(), id).Failure, Not(IsEmpty()));
  }
}

TEST_F(TradeViewsTest, ListsTheMunicipalitiesInTheServicesOrder) {
  standin::Registers registers;
  const ScopedSettings settings([&](Settings& s) { registers.Configure(s); });
  // 3401 is added ahead of 0301, so a list sorted by code would come out the other way round and
  // fail the checks below.
  registers.AddMunicipality("3401", "Kongsvinger");
  registers.AddMunicipality("0301", "Oslo");
  // Stops the test if the call fails, and the size is asserted before the entries are read by
  // index.
  ASSERT_OK_AND_ASSIGN(const pb::PBMunicipalities list, GetMunicipalities(state()));
  ASSERT_EQ(list.codes_size(), 2);
  EXPECT_EQ(list.codes(0).name(), "Kongsvinger");
  EXPECT_EQ(list.codes(1).code(), "0301");
  // The variant for the app must succeed on the same data; only the absence of a failure text is
  // checked.
  EXPECT_EQ(GetMunicipalities_PBMunicipalities(state()).Failure, "");
}

TEST_F(TradeViewsTest, MunicipalitiesThatAreNoJsonFailClearly) {
  standin::Registers registers;
  const ScopedSettings settings([&](Settings& s) { registers.Configure(s); });
  // Status 200 with an HTML body gets past a check of the status, so the error has to come from
  // the parsing.
  registers.server().Route("GET /api/klass/v1/classifications/131/codes.json",
                           http::TextResponse(200, "<html>"));
  EXPECT_THAT(GetMunicipalities(state()), FailsWith("failed to unmarshal municipalities: "));
  // The app's variant keeps the inner error and puts its own Norwegian text in front of it.
  EXPECT_THAT(GetMunicipalities_PBMunicipalities(state()).Failure,
              StartsWith("Klarte ikke laste kommuner. failed to unmarshal municipalities: "));
}

// Norway is never without municipalities: an answer that lists none is no list.
TEST_F(TradeViewsTest, MunicipalitiesOfAnAnswerThatListsNoneFail) {
  standin::Registers registers;
  const ScopedSettings settings([&](Settings& s) { registers.Configure(s); });
  // Four ways to list nothing: no object, an object without codes, an empty list and a null list.
  // The last three are valid objects that a decoder may accept as an empty result, so the
  // emptiness itself has to be refused.
  for (const char* body : {"null", "{}", R"({"codes": []})", R"({"codes": null})"}) {
    registers.server().Route("GET /api/klass/v1/classifications/131/codes.json",
                             http::JsonResponse(200, body));
    // The error has the same prefix as for a body that is no JSON, so a caller cannot tell the two
    // cases apart by it.
    EXPECT_THAT(GetMunicipalities(state()), FailsWith("failed to unmarshal municipalities: "))
        << body;
    EXPECT_THAT(GetMunicipalities_PBMunicipalities(state()).Failure,
                StartsWith("Klarte ikke laste kommuner. failed to unmarshal municipalities: "));
  }
}

}  // namespace
}  // namespace ovra::tradeviews
