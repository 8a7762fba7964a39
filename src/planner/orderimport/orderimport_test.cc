#include <gmock/gmock.h>

#include "base/cache/values.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/lifecycle/trade_client.h"
#include "planner/localorders/slim_list.h"
#include "planner/localorders/store.h"
#include "planner/orderimport/import.h"
#include "planner/orderimport/search.h"
#include "sync/attachments/local.h"
#include "sync/grabber/grabber.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"
#include "testing/timber_trade/timber_trade.h"

namespace ovra::orderimport {
namespace {

using standin::Fault;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

constexpr char kUser[] = "ola@askdal.invalid";
constexpr char kPassword[] = "pw";
constexpr char kServerOrders[] = "UMPOrdre";
constexpr char kSilviculture[] = "UMRAravadaded";
constexpr char kMeasures[] = "UMSkogkulturTiltak";
constexpr char kBucket[] = "umordre";
// An import asks for its order on the head route and a search uses the grid route, so a fault on
// one leaves the other working.
constexpr std::string_view kHeadRoute = "GET /vhx/api/v1/rest/io/{head}";
constexpr std::string_view kGridRoute = "POST /VHX/api/v1/IO/GetGridList";

// The planner logged in to the trade system's stand-in through the proxy, with a controller that
// only lists what it is given.
class OrderImportTest : public ::testing::Test {
 protected:
  OrderImportTest() {
    app_.app().servers().storage();
    trade_.AddUser({.username = kUser,
                    .password = kPassword,
                    .roles = {"planneruser"},
                    .org_number = org_num_});
    app_.PublishTradeEndpoint(org_num_, trade_.url());
    // A fatal assertion returns from its function, which a constructor does not allow, so a failed
    // login is recorded as a plain failure.
    if (const Status in = planner::LogInToTradeSystem(app_.planner(), kUser, kPassword); !in) {
      ADD_FAILURE() << in.error().text();
    }
    fixture::UseOrders(app_, controller_);
    app_.Update([](planner::PlannerState& state) {
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      // The jobs' collection is the organisation's first of silviculture.
      pb::ConfigSyncCollection* silviculture = nullptr;
      // Changes a copy of the configuration, which replaces the shared one only at the end, so a
      // reader of the earlier state never sees it half changed.
      for (pb::ConfigSyncCollection& collection : *config->mutable_sync()->mutable_collections()) {
        if (collection.name() == fixture::kOrders) collection.set_attachmentsbucket(kBucket);
        if (collection.appfeature() == "Skogkultur" && silviculture == nullptr) {
          silviculture = &collection;
        }
      }
      // Returns from the lambda only. The state then keeps its old configuration, and the test
      // goes on with the failure recorded.
      ASSERT_NE(silviculture, nullptr);
      ASSERT_EQ(silviculture->name(), kSilviculture);
      pb::ConfigSyncCollectionChild* child = silviculture->add_children();
      // Together with the reference field this makes a measure belong to the silviculture feature
      // whose id it holds, which is the link that syncAdditionalSkFeatures follows.
      child->set_collectionname(kMeasures);
      child->set_referencefield("_parentGlobalId");
      pb::ConfigFeatureSwitch* sw = config->add_featureswitches();
      sw->set_feature("querySyncOrders");
      sw->set_enabled(true);
      state.orgConfig = std::move(config);
    });
    app_.app().Open(kSilviculture, {{"_headId"}})->db().CreateAttributeIndexForFieldName("_headId");
    app_.app().Open(kMeasures, {{"_parentGlobalId"}});
    app_.Open(fixture::kOrders);  // As the controller does when it adds an order.
  }
  // Either line ends the wait, whether the refresh worked or not. The destructor's body runs
  // before the members are destroyed, so the refresh still has its servers and the log to write
  // to.
  ~OrderImportTest() override {
    // The login refreshes the older interface's token in the background.
    log_.Await({"Retro token background refresh ok", "Unable to refresh retro token from web"});
  }

  bool Logged(std::string_view part) const { return log_.Holds(part); }
  planner::PlannerEnv& env() { return app_.env(); }
  planner::PlannerStatePtr state() { return app_.state(); }

  // The extra text lands right after the head object, so it must begin with a comma, as in `,
  // "contractorOrders": [...]`.
  static std::string OrderJson(std::string_view head_id, int status, std::string_view more = "") {
    return Sprintf(R"({"head": {"PurchaseHeadId": "%s", "OrderNum": 7, "HeadStatusNum": %d,
                       "SellerName": "Skog AS", "Message": "lokal"}%s})",
                   head_id, status, more);
  }
  // Stored on the device as a local order, then taken out of the list: what the sync server
  // brings of an order that another device made.
  void StoreFeatureOnly(std::string_view head_id, std::string_view json) {
    // Storing also lists the order, and a listed order would be refused by the import. Removing
    // only the row leaves the stored copy for the import to find.
    ASSERT_EQ(localorders::PersistPurchaseOrderLocally(env(), state(), head_id, json).Failure, "");
    ASSERT_OK(localorders::removeFromSlim(env(), state(), head_id));
  }
  void PutHead(std::string_view head_id, int64_t order_num, std::string_view seller,
               int64_t status = 2) {
    trade_.AddPurchaseHead(ValueMap{{"PurchaseHeadId", std::string(head_id)},
                                    {"OrderNum", order_num},
                                    {"PurchaseHeadStatusNum", status},
                                    {"SellerName", std::string(seller)},
                                    {"Message", "fra VSYS"}});
  }
  // Places both the head and the full order. The search tests need no more than a head, while an
  // import has to read the order itself.
  void PutServerOrder(std::string_view head_id, int64_t status) {
    PutHead(head_id, 7, "Skog AS", status);
    trade_.PutPurchaseOrder(ValueMap{{"PurchaseHeadId", std::string(head_id)},
                                     {"OrderNum", int64_t{7}},
                                     {"HeadStatusNum", status},
                                     {"SellerName", "Skog AS"},
                                     {"Message", "fra VSYS"},
                                     {"RowVersion", "AAE="},
                                     {"PurchaseLine", ValueList{}}});
  }
  // The message differs from the trade system's, so a search result shows which of the two sources
  // won when both have the head.
  void PutSyncOrder(std::string_view head_id, int64_t order_num, std::string_view seller) {
    pb::PBQuerySyncOrdersResponse row;
    row.set_headid(std::string(head_id));
    row.set_ordernum(order_num);
    row.set_sellername(std::string(seller));
    row.set_message("fra synk");
    row.set_headstatusnum(1);
    app_.sync().orders().Add(kServerOrders, row);
  }
  // "HEAD:MESSAGE" of each summary found.
  std::vector<std::string> Search(std::string_view query) {
    // A failure comes back as the only element, so the same matchers check results and error
    // texts.
    const planner::ByteResult found = SearchPurchaseOrders(env(), state(), query);
    if (!found.Failure.empty()) return {found.Failure};
    std::vector<std::string> shown;
    for (const auto& row : ParseJson<planner::PurchaseOrderSlims>(found.Bytes).value()) {
      shown.push_back(row.HeadID + ":" + row.Message.value_or(""));
    }
    return shown;
  }
  std::vector<std::string> ListedIds() {
    std::vector<std::string> ids;
    for (const auto& row : localorders::localPurchaseOrders(env(), state()).value()) {
      ids.push_back(row.HeadID);
    }
    return ids;
  }

  // Declared first, so it captures what the other members log while they are built and outlives
  // them when they are destroyed. The trade system comes after the app because it borrows the
  // app's clock.
  const fixture::LogCapture log_;
  fixture::PlannerApp app_;
  const std::string org_num_ = companies::Ulvmark().orgnum();
  standin::TimberTrade trade_{app_.app().clock()};
  const std::shared_ptr<fixture::OrderControllerStub> controller_ =
      std::make_shared<fixture::OrderControllerStub>();
};

// 9223372036854775807 is the largest signed 64-bit number and is searched as an order number; one
// more overflows and is taken for a seller's name. A sign is kept as typed, a space inside makes
// the text a name, and an empty query sets neither field.
TEST(BuildQuery, SearchesByOrderNumberOnlyForA64BitNumber) {
  struct Case {
    std::string query;
    std::optional<std::string> order_num, seller;
  };
  for (const Case& c : std::vector<Case>{{"4711", "4711", {}},
                                         {"-12", "-12", {}},
                                         {"+12", "+12", {}},
                                         {"9223372036854775807", "9223372036854775807", {}},
                                         {"9223372036854775808", {}, "9223372036854775808"},
                                         {"47 11", {}, "47 11"},
                                         {"Skog AS", {}, "Skog AS"},
                                         {"", {}, {}}}) {
    const auto query = buildQuery(c.query, {});
    EXPECT_EQ(query.SearchOrderNum, c.order_num) << c.query;
    EXPECT_EQ(query.SearchSellerName, c.seller) << c.query;
    EXPECT_EQ(query.Take, kSearchTake);
    EXPECT_EQ(query.SearchPurchaseHeadStatus, std::nullopt);
  }
  // Of several statuses only the first goes into the query.
  EXPECT_EQ(buildQuery("x", {"2", "3"}).SearchPurchaseHeadStatus, "2");
}

TEST_F(OrderImportTest, SearchesTheTradeSystemAndTheSyncServerWithoutLocalOrders) {
  PutHead("h-1", 1001, "Skog AS");
  PutHead("h-2", 1002, "Skog AS");
  PutHead("h-3", 2001, "Berg");
  ASSERT_EQ(
      localorders::PersistPurchaseOrderLocally(env(), state(), "h-2", OrderJson("h-2", 2)).Failure,
      "");
  PutSyncOrder("h-1", 1001, "Skog AS");  // Also in the trade system, whose data wins.
  PutSyncOrder("h-2", 1002, "Skog AS");  // Local.
  PutSyncOrder("h-9", 1009, "Skogeier Nord");

  // Letter case does not matter, and "skog" matches the start of both Skog AS and Skogeier Nord.
  // h-2 is left out although both servers have it, because it is stored locally.
  EXPECT_THAT(Search("skog"), ElementsAre("h-1:fra VSYS", "h-9:fra synk"));
  EXPECT_THAT(Search("1001"), ElementsAre("h-1:fra VSYS"));
  EXPECT_THAT(Search("Berg"), ElementsAre("h-3:fra VSYS"));
  const auto asked = app_.sync().orders().Requests();
  // One request for each of the three searches so far; the count must not grow with the empty
  // query below.
  ASSERT_THAT(asked, SizeIs(3));
  EXPECT_EQ(asked[0].collection(), kServerOrders);
  EXPECT_EQ(asked[0].query(), "skog");
  // The empty query lists every head not local, and never asks the sync server.
  EXPECT_THAT(Search(""), ElementsAre("h-1:fra VSYS", "h-3:fra VSYS"));
  EXPECT_THAT(app_.sync().orders().Requests(), SizeIs(3));

  // A failing trade system leaves the sync server's results; without them the search fails.
  trade_.http().Inject(Fault::WithStatus(503).On(kGridRoute));
  // h-9 exists only on the sync server, so it is found while the grid route fails. The empty query
  // has no second source to fall back on and fails.
  EXPECT_THAT(Search("1009"), ElementsAre("h-9:fra synk"));
  EXPECT_THAT(Search(""), ElementsAre(HasSubstr("Søket etter oppdrag feilet. ")));
  // The fault on the grid route still holds, so from here both sources are down.
  app_.sync().server().Inject(Fault::Drop().On("POST /sync/query_sync_orders"));
  // The text leaves out a seller's name, hence the two spaces, but shows an order number as in the
  // next line.
  EXPECT_THAT(Search("Skogeier Nord"), ElementsAre(HasSubstr("Søket etter  feilet. ")));
  EXPECT_THAT(Search("1009"), ElementsAre(HasSubstr("Søket etter 1009 feilet. ")));
  // A seller's name reaches no log line.
  EXPECT_TRUE(Logged("Searching purchase orders with query '', status ''"));
}

// A sync server that answers with an error status has not said that it knows no such order.
TEST_F(OrderImportTest, ASyncServerThatAnswersWithAnErrorFailsItsPartOfTheSearch) {
  PutHead("h-1", 1001, "Skog AS");
  PutSyncOrder("h-9", 1009, "Skog AS");
  // Here the server answers with a status, where the test above drops the connection. Both must
  // count as a failed source, not as an empty result.
  app_.sync().server().Inject(Fault::WithStatus(503).On("POST /sync/query_sync_orders"));
  EXPECT_THAT(Search("skog"), ElementsAre("h-1:fra VSYS"));
  EXPECT_TRUE(Logged("Unable to query server features"));

  // With both sources failing, the search must report a failure and not an empty list.
  trade_.http().Inject(Fault::WithStatus(503).On(kGridRoute));
  EXPECT_THAT(Search("1009"), ElementsAre(HasSubstr("Søket etter 1009 feilet. ")));
}

// A list that cannot be read may hold any of the heads found: nothing found is not the answer.
TEST_F(OrderImportTest, ASearchThatCannotTellTheLocalOrdersFails) {
  PutHead("h-1", 1001, "Skog AS");
  PutSyncOrder("h-9", 1009, "Skog AS");
  // JSON cut off in the middle makes the stored list unreadable. An empty list would not do, since
  // it says that no order is local.
  ASSERT_OK(cache::BytesToCache(*state()->cacheServer, "local_orders_" + state()->orgNum, "[{"));
  EXPECT_THAT(Search("skog"), ElementsAre(HasSubstr("Søket etter  feilet. ")));
  EXPECT_THAT(Search(""), ElementsAre(HasSubstr("Søket etter oppdrag feilet. ")));
  EXPECT_TRUE(Logged("Unable to get local POs"));
}

TEST_F(OrderImportTest, ShowsAtMostTheHundredHeadsThatTheTradeSystemGives) {
  // 20 heads more than are shown. The sync server has none of them, so the result comes from the
  // trade system alone.
  for (int i = 0; i < 120; ++i) PutHead(Sprintf("h-%d", i), 5000 + i, "Mange AS");
  EXPECT_THAT(Search("Mange"), SizeIs(100));
}

TEST_F(OrderImportTest, ImportsAnOrderWithItsStoredFieldsFeaturesAndAttachments) {
  // The stored copy differs from the server's order in three places: the message, a nickname that
  // only it has, and contractor order co-1. The expectations below show which side wins each.
  StoreFeatureOnly("h-5", OrderJson("h-5", 1, R"(, "additionalFields": {"nickName": "Nord"},
                                    "contractorOrders": [{"orderId": "co-1"}])"));
  PutServerOrder("h-5", 2);
  // Served by so-5, whose harvesting contractor order is co-5.
  trade_.PutServiceOrder(
      ValueMap{{"orderId", "so-5"}, {"tradeOrderId", "h-5"}}, 7,
      ValueList{ValueMap{
          {"orderId", "co-5"}, {"orderNum", 1}, {"serviceItemNum", 1}, {"orderStatusNum", 2}}});
  trade_.AddContractorOrder(
      {.id = "co-5", .head_id = "h-5", .service_order_id = "so-5", .order_num = 7});
  trade_.PutOrder("co-5", ValueMap{{"sellerParty", ValueMap{{"orgNum", "911"}, {"name", "Lag"}}}});
  // The chain to follow is h-5, then sk-1 by its _headId, then t-1 by its _parentGlobalId. t-1
  // starts out only on the sync server, so finding it on the device proves that the import fetched
  // it.
  app_.app().Put(kSilviculture, "sk-1", {{"_headId", "h-5"}});
  app_.sync().Put(kMeasures, "t-1", {{"_parentGlobalId", "sk-1"}});
  // The head id is the folder of the order's files; the attachment is listed below by its bare
  // file name.
  app_.app().servers().storage().Put(kBucket, "h-5/kontrakt.pdf", "%PDF");

  const planner::ByteResult imported =
      AddExistingPurchaseOrder_PurchaseOrderJson(env(), state(), "h-5");
  ASSERT_EQ(imported.Failure, "");
  const auto order = ParseJson<purchaseorder::SDPurchaseOrder>(imported.Bytes).value();
  EXPECT_EQ(order.Head.Message, "fra VSYS");
  EXPECT_EQ(order.AdditionalFields.at("nickName"), Value("Nord"));
  // Accepted by the trade system: its contractor orders win over the stored copy's.
  ASSERT_THAT(order.ContractorOrders, SizeIs(1));
  EXPECT_EQ(order.ContractorOrders[0].OrderID, "co-5");
  EXPECT_THAT(ListedIds(), ElementsAre("h-5"));
  const auto row = localorders::_slimOrderForHeadID(env(), state(), "h-5").value();
  // Present but empty: the order has no unsaved edits, so a later import of all orders will take
  // it too.
  EXPECT_TRUE(row.Changelog && row.Changelog->empty());
  EXPECT_EQ(*env().currentHeadId().Lock(), "h-5");
  EXPECT_THAT(controller_->Added(), Contains("h-5"));
  EXPECT_THAT(controller_->Reloaded(), ElementsAre("h-5"));
  EXPECT_TRUE(app_.Feature(kMeasures, "t-1"));
  EXPECT_THAT(
      model::Filenames(
          syncattachments::ListSlimAttachments(*state()->syncDbs, fixture::kOrders, "h-5").value()),
      ElementsAre("kontrakt.pdf"));

  // Imported already: refused before anything is asked.
  const size_t heads = trade_.http().RequestCount(kHeadRoute);
  // Both counts are taken before the second attempt. If neither grows, the list was checked ahead
  // of the registration and the fetch.
  const size_t added = controller_->Added().size();
  EXPECT_EQ(AddExistingPurchaseOrder_PurchaseOrderJson(env(), state(), "h-5").Failure,
            "Oppdraget er allerede lagt til lokalt");
  EXPECT_EQ(trade_.http().RequestCount(kHeadRoute), heads);
  EXPECT_THAT(controller_->Added(), SizeIs(added));
}

TEST_F(OrderImportTest, ImportsADraftThatTheTradeSystemDoesNotKnowFromItsStoredFeature) {
  // The head has no status, which counts as 0 and so falls below 2.
  StoreFeatureOnly("h-7", R"({"head": {"PurchaseHeadId": "h-7", "SellerName": "Skog AS"},
                             "contractorOrders": [{"orderId": "co-7"}]})");
  const planner::ByteResult imported =
      AddExistingPurchaseOrder_PurchaseOrderJson(env(), state(), "h-7");
  ASSERT_EQ(imported.Failure, "");
  const auto order = ParseJson<purchaseorder::SDPurchaseOrder>(imported.Bytes).value();
  ASSERT_THAT(order.ContractorOrders, SizeIs(1));  // Below status 2 the stored copy's win.
  EXPECT_EQ(order.ContractorOrders[0].OrderID, "co-7");
  EXPECT_TRUE(Logged("Order does not exist in VSYS, checking sync"));
  // Features are reloaded only after the trade system has delivered the order, which it did not do
  // here.
  EXPECT_THAT(controller_->Reloaded(), IsEmpty());
  EXPECT_THAT(ListedIds(), ElementsAre("h-7"));

  // Neither the trade system nor the device has it.
  EXPECT_EQ(AddExistingPurchaseOrder_PurchaseOrderJson(env(), state(), "h-404").Failure,
            "Ukjent oppdrag");
  // The failed import had registered h-404 with the controller, but only a stored order gets a
  // row.
  EXPECT_THAT(ListedIds(), ElementsAre("h-7"));
}

TEST_F(OrderImportTest, AFailedImportLeavesTheOrderNotLocalAndMayBeRepeated) {
  PutServerOrder("h-5", 2);
  {
    // The inner scope releases the guard at its closing brace; held any longer, it would refuse
    // the imports that follow.
    const oqsync::Grab held("h-5", "a save");
    EXPECT_EQ(AddExistingPurchaseOrder_PurchaseOrderJson(env(), state(), "h-5").Failure,
              "Ordren hentes allerede");
  }
  trade_.http().Inject(Fault::WithStatus(503).On(kHeadRoute));
  EXPECT_THAT(AddExistingPurchaseOrder_PurchaseOrderJson(env(), state(), "h-5").Failure,
              HasSubstr("Ukjent ordre. "));
  // The head route is still failing, yet the controller's error is the one reported, because
  // registration comes before the fetch.
  controller_->Fail("AddOrder", Errorf("controller is down"));
  EXPECT_EQ(AddExistingPurchaseOrder_PurchaseOrderJson(env(), state(), "h-5").Failure,
            "Feil ved nedlasting av eksisterende oppdrag. controller is down");
  EXPECT_THAT(ListedIds(), IsEmpty());

  trade_.http().ClearFaults();
  controller_->Fail("AddOrder", std::nullopt);
  // A list that cannot be read may hold the order: nothing is fetched or registered for it.
  const std::string list_key = "local_orders_" + state()->orgNum;
  ASSERT_OK(cache::BytesToCache(*state()->cacheServer, list_key, "[{"));
  const size_t registered = controller_->Added().size();
  EXPECT_THAT(AddExistingPurchaseOrder_PurchaseOrderJson(env(), state(), "h-5").Failure,
              ::testing::StartsWith("Lasting av ordre feilet. "));
  EXPECT_EQ(controller_->Added().size(), registered);
  // A valid empty list takes the place of the broken one, so the last attempt can tell that h-5 is
  // not local.
  ASSERT_OK(cache::BytesToCache(*state()->cacheServer, list_key, "[]"));
  // The same call succeeds after four failures at different steps, so nothing they left behind
  // stands in the way.
  EXPECT_EQ(AddExistingPurchaseOrder_PurchaseOrderJson(env(), state(), "h-5").Failure, "");
  EXPECT_THAT(ListedIds(), ElementsAre("h-5"));
}

TEST_F(OrderImportTest, ReimportingAllKeepsEachOrderAndItsLog) {
  PutServerOrder("h-5", 2);
  PutServerOrder("h-6", 2);
  ASSERT_EQ(AddExistingPurchaseOrder_PurchaseOrderJson(env(), state(), "h-5").Failure, "");
  ASSERT_EQ(AddExistingPurchaseOrder_PurchaseOrderJson(env(), state(), "h-6").Failure, "");
  // A local edit of h-6 that the trade system has not had yet.
  std::string edited =
      localorders::GetPurchaseOrderFromLocal_PurchaseOrderJson(env(), state(), "h-6").Bytes;
  const size_t at = edited.find("fra VSYS");
  ASSERT_NE(at, std::string::npos);
  // 8 is the length of "fra VSYS". Storing the changed text as an ordinary local save, not as a
  // server copy, is what puts an entry in the change log.
  edited.replace(at, 8, "endret lokalt");
  ASSERT_EQ(localorders::PersistPurchaseOrderLocally(env(), state(), "h-6", edited).Failure, "");
  const auto log_of = [&](std::string_view head_id) {
    return localorders::_slimOrderForHeadID(env(), state(), head_id).value().Changelog;
  };
  const auto edits = log_of("h-6");
  ASSERT_TRUE(edits && !edits->empty());

  // The trade system is down: nothing is lost.
  trade_.http().SetDown(true);
  // Succeeds although the import of h-5 failed, since only an unreadable list fails the whole run.
  EXPECT_TRUE(AddAllExistingPurchaseOrders(env(), state()).Success);
  EXPECT_TRUE(Logged("Ukjent ordre. "));  // The import failed, and the row came back.
  // h-5 was taken out and put back, so it now stands behind h-6, which was never moved.
  EXPECT_THAT(ListedIds(), ElementsAre("h-6", "h-5"));
  EXPECT_EQ(ToJson(log_of("h-6")).value(), ToJson(edits).value());
  EXPECT_THAT(localorders::getPurchaseOrderFromLocal(env(), state(), "h-6").value().Head.Message,
              "endret lokalt");
  // h-6 is passed over before the controller is asked to remove anything.
  EXPECT_THAT(controller_->Removed(), ElementsAre("h-5"));

  // Healed, the order without edits is imported again, the edited one still left alone.
  trade_.http().SetDown(false);
  EXPECT_TRUE(AddAllExistingPurchaseOrders(env(), state()).Success);
  EXPECT_TRUE(Logged("Re-added order h-5"));
  // One removal from each run, both of h-5. The row that was put back had no edits, so the second
  // run took it up again.
  EXPECT_THAT(controller_->Removed(), ElementsAre("h-5", "h-5"));
  EXPECT_EQ(ToJson(log_of("h-6")).value(), ToJson(edits).value());

  // An unreadable list fails at once.
  ASSERT_OK(cache::BytesToCache(*state()->cacheServer, "local_orders_" + state()->orgNum, "{"));
  EXPECT_THAT(AddAllExistingPurchaseOrders(env(), state()).Failure, Not(IsEmpty()));
}

}  // namespace
}  // namespace ovra::orderimport
