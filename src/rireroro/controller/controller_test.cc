/*
 * Exercises the controller that ties orders to synced collections: adding an order, restoring its
 * filters, re-keying it, removing it, and the cached lists that remember which orders are in. The
 * fixtures put a configuration, orders and server rows in place, call the controller, then read
 * back three things: the stored filter of each database, the rows that reached it, and the
 * persisted order list. A recurring rule is that the list changes only after the work it stands
 * for has succeeded, so a failed call can be repeated. Later tests check filter building alone,
 * order lookups and supply point reloads.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "base/cache/values.h"
#include "base/sqlite/database.h"
#include "base/text/strings.h"
#include "org/companies/registry.h"
#include "rireroro/controller/controller_test.h"
#include "schema/json/message_json.h"
#include "sync/messages/filters.h"
#include "testing/check/eventually.h"
#include "testing/check/log_capture.h"

namespace ovra::controller {
namespace {

using rireroro::OrderEntry;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The collections differ in what decides their filter: index fields alone, syncEverything set
// beside an "ors" that must then be ignored, the service order, "ors" beside a service order,
// neither index fields nor a filter, and skipWaitOnAdd. The placeholder stands in both "ors" and
// "ands" of ABTeam so that a test can see which of them gets replaced.
constexpr char kEveryKind[] = R"({"sync": {"collections": [
  {"name": "ABPlain", "indexFields": ["_orderId"]},
  {"name": "ABEverything",
   "syncFilter": {"syncEverything": true, "ors": [{"attributeName": "tema", "stringValue": "x"}]}},
  {"name": "ABWorkReport", "indexFields": ["_serviceOrderId"],
   "syncFilter": {"useServiceOrderId": true}},
  {"name": "ABTeam",
   "syncFilter": {"useServiceOrderId": true,
     "ors": [{"attributeName": "_workTeamOrgNum", "stringValue": "t{{orgNum}}t"},
             {"attributeName": "n", "intValue": 4294967301},
             {"attributeName": "note", "containsValue": "{{orgNum}}"}],
     "ands": [{"attributeName": "tema", "stringValue": "{{orgNum}}"},
              {"attributeName": "note", "operator": "!=", "anyOfValues": ["a", "b"]}]}},
  {"name": "ABUnindexed"},
  {"name": "ABLater", "indexFields": ["_orderId"], "skipWaitOnAdd": true}]}})";

// Has to name the same collections as kEveryKind: the fixture is built from this list, and the
// restore test walks it to compare two registries.
const std::vector<std::string> kCollections = {"ABPlain", "ABEverything", "ABWorkReport",
                                               "ABTeam",  "ABUnindexed",  "ABLater"};

// Starts each test with order co-1 on the server and no order listed, so a test decides itself
// when the first database comes into being.
class AddOrderTest : public OrdersTest {
 protected:
  AddOrderTest() : OrdersTest(kCollections) {
    Configure(kEveryKind);
    PutOrder("co-1", "so-1");
    // Older rows: some are there before the order's database is, others before its delimiter.
    sync_.Put("ABPlain", "p-always", {{"_visibilityMode", "always"}});
    // Belongs to another order, so it shows whether rows of an earlier filter stay in place when
    // co-1 is added to the same database.
    sync_.Put("ABPlain", "p-0", {{"_orderId", "co-0"}});
    // The order id is a foreign one, and only the service order matches. The row arrives only if
    // ABWorkReport is filtered by service order and not by _orderId.
    sync_.Put("ABWorkReport", "w-other", {{"_serviceOrderId", "so-1"}, {"_orderId", "co-9"}});
    sync_.Put("ABWorkReport", "w-always", {{"_visibilityMode", "always"}});
    // Gives ABLater a row that matches co-1, so that its absence after a removal means something.
    sync_.Put("ABLater", "l-1", {{"_orderId", "co-1"}});
  }

  // Polls until the "no database" marker is gone. AddOrder may return before a skipWaitOnAdd
  // collection is open, so reading ABLater straight after the call would be a race.
  void AwaitDatabase(std::string_view collection) const {
    EXPECT_TRUE(
        Eventually([&] { return Stored(collection) != std::vector<std::string>{"no database"}; }));
  }
};

TEST_F(AddOrderTest, EachKindOfCollectionGetsItsFilterAndTheAlwaysVisibleRows) {
  // A database of another order, synced past the always-visible row already.
  registry_.Add("ABPlain", syncmessages::FilterOf(syncmessages::StringFilter("_orderId", "co-0")));
  // Put after the co-0 database was made, so p-1 can only come down once the filter has been
  // widened with co-1.
  sync_.Put("ABPlain", "p-1", {{"_orderId", "co-1"}});
  ASSERT_THAT(LocalIds("ABPlain"), ElementsAre("p-0"));

  ASSERT_OK(controller_->AddOrder(kOrg, "co-1", registry_.shared(), std::nullopt));
  AwaitDatabase("ABLater");

  // Filters are compared as text, in stored order: "=" is equality, "~" is contains, and "AND"
  // marks a required clause. An empty list means a database without any restriction, which differs
  // from "no database". The value n=5 comes from 4294967301, which is 2^32 + 5 and keeps only its
  // low 32 bits.
  const struct {
    std::string collection;
    std::vector<std::string> filter;
  } cases[] = {
      {"ABPlain", {"_orderId=co-0", "_orderId=co-1", "_visibilityMode=always"}},
      {"ABEverything", {}},
      {"ABWorkReport", {"_serviceOrderId=so-1", "_visibilityMode=always"}},
      // The "or" values win over the service order; only they have the placeholder replaced.
      {"ABTeam",
       {"_workTeamOrgNum=t999888777t", "n=5", "note~999888777", "_visibilityMode=always",
        "AND tema={{orgNum}}", "AND note anyOf [a b]"}},
      {"ABUnindexed", {"no database"}},
      {"ABLater", {"_orderId=co-1", "_visibilityMode=always"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Stored(c.collection), c.filter) << c.collection;
  // p-always is older than the position the co-0 database had synced to, so its arrival shows that
  // a widened filter also fetches rows from before that position.
  EXPECT_THAT(LocalIds("ABPlain"), ElementsAre("p-0", "p-1", "p-always"));
  EXPECT_THAT(LocalIds("ABWorkReport"), ElementsAre("w-always", "w-other"));
  EXPECT_THAT(Listed(), ElementsAre(OrderEntry{"co-1", std::string(kOrg)}));

  // Listed already: nothing is opened again, even for a database that has gone meanwhile.
  ASSERT_OK(registry_->RemoveSyncDatabase("ABPlain"));
  // The list entry alone decides that the order is done. Anything that drops a database but leaves
  // the entry will therefore not get it back through AddOrder.
  ASSERT_OK(controller_->AddOrder(kOrg, "co-1", registry_.shared(), false));
  EXPECT_THAT(Stored("ABPlain"), ElementsAre("no database"));
}

// An order is listed only after the collections that are waited for have succeeded. If it were
// listed earlier, the retry below would return at once and leave ABWorkReport without its filter.
TEST_F(AddOrderTest, ACollectionThatFailsFailsTheCallAndListsNothing) {
  sync_.FailExchanges("ABWorkReport", 503);
  const Status added = controller_->AddOrder(kOrg, "co-1", registry_.shared(), std::nullopt);
  EXPECT_THAT(added, FailsWith("503"));
  EXPECT_THAT(Listed(), IsEmpty());

  // Everything is tried again.
  sync_.FailExchanges("ABWorkReport", std::nullopt);
  ASSERT_OK(controller_->AddOrder(kOrg, "co-1", registry_.shared(), std::nullopt));
  // Each clause appears once, so going over the collections a second time does not double what the
  // first attempt may have stored.
  EXPECT_THAT(Stored("ABWorkReport"),
              ElementsAre("_serviceOrderId=so-1", "_visibilityMode=always"));
  EXPECT_THAT(Listed(), ElementsAre(OrderEntry{"co-1", std::string(kOrg)}));
}

// Rebuilds the databases from the persisted list alone, as after a start with an empty folder, and
// compares them with those that AddOrder made.
TEST_F(AddOrderTest, PopulateAdderMakesTheSameFiltersInAFreshFolder) {
  // The third argument is the seller's number. It differs from the default, so ABTeam must end up
  // with one work-team clause for each order.
  PutOrder("co-2", "so-2", "111222333");
  ASSERT_OK(controller_->AddOrder(kOrg, "co-1", registry_.shared(), std::nullopt));
  ASSERT_OK(controller_->AddOrder(kOrg, "co-2", registry_.shared(), std::nullopt));
  AwaitDatabase("ABLater");

  // Shares the server with registry_ but none of its databases, so whatever is found here was put
  // there by PopulateAdder.
  const fixture::Registry fresh(sync_);
  controller_->PopulateAdder(fresh.shared());
  for (const std::string& collection : kCollections) {
    // Adding leaves this collection without a database while restoring makes one, so the two
    // registries cannot be equal here; it is checked separately below.
    if (collection == "ABUnindexed") continue;
    // The comparison covers the order of the clauses too, so restoring has to go through the
    // orders in the sequence in which they were added.
    EXPECT_EQ(Stored(collection, &fresh), Stored(collection)) << collection;
    EXPECT_EQ(LocalIds(collection, &fresh), LocalIds(collection)) << collection;
  }
  // Restoring does not skip a collection that adding skips: it gets the plain filter.
  EXPECT_THAT(Stored("ABUnindexed", &fresh),
              ElementsAre("_orderId=co-1", "_visibilityMode=always", "_orderId=co-2"));
  EXPECT_TRUE(fresh->GetSyncDb("ABPlain")
                  .value()
                  ->db()
                  .AttributeIndexExistsForName("_orderId", store::IndexKind::kPlain)
                  .value());
  // No configured batch size: a new database takes 100, and 0 is stored for the next start.
  EXPECT_EQ(fresh->GetSyncDb("ABPlain").value()->BatchSize, 100u);
  EXPECT_EQ(fresh->GetSyncDb("ABPlain").value()->PersistedBatchSize().value(), 0u);
}

// Goes through the checks in turn: arguments first, then the organisation's configuration, then
// what a single collection needs. None of these failures may leave an entry in the list.
TEST_F(AddOrderTest, AddingFailsBeforeAnyDatabaseForMissingArgumentsOrConfiguration) {
  // The message spells out its arguments, so an empty order id shows as nothing between "orderID "
  // and the comma, while a null registry and an unset skipSync both show as <nil> in the next
  // case.
  EXPECT_THAT(controller_->AddOrder(kOrg, "", registry_.shared(), true),
              FailsWith("addOrder(orgNum 100000077, orderID , sync SyncDbs, skipSync true) "
                        "missing args"));
  EXPECT_THAT(controller_->AddOrder(kOrg, "co-1", nullptr, std::nullopt),
              FailsWith("sync <nil>, skipSync <nil>) missing args"));
  const std::string unconfigured = companies::Ulvmark().orgnum();
  EXPECT_THAT(controller_->AddOrder(unconfigured, "co-1", registry_.shared(), std::nullopt),
              FailsWith("unable to get org config for " + unconfigured + ": "));
  // A work-team placeholder for an order whose seller has no number fails that collection.
  PutOrder("co-3", "so-3", "");
  // ABTeam is what fails here, as its "ors" hold the {{orgNum}} placeholder. The empty seller
  // number is refused instead of being filled in, which would have made the clause
  // "_workTeamOrgNum=tt".
  EXPECT_THAT(controller_->AddOrder(kOrg, "co-3", registry_.shared(), std::nullopt),
              FailsWith("unable to get work team org num for co-3 in org 100000077"));
  EXPECT_THAT(Listed(), IsEmpty());
}

TEST_F(AddOrderTest, BrokenAnswersOfTheTradeSystemAreClearErrors) {
  // Covers different stages of reading an answer: JSON that ends too early, sound JSON of the
  // wrong shape, a response that breaks off, and an error status whose body is not JSON at all.
  const struct {
    std::string name;
    standin::Fault fault;
  } cases[] = {
      {"garbled", standin::Fault::WithResponse(http::JsonResponse(200, "{\"serviceOrderId\": 7"))},
      {"wrong kind", standin::Fault::WithResponse(http::JsonResponse(200, "[1, 2]"))},
      {"cut", standin::Fault::CutShort()},
      {"refused", standin::Fault::WithStatus(500, "<html>down</html>")},
  };
  for (const auto& c : cases) {
    // Drops the fault of the previous case, so that each failure comes from the case named in the
    // message.
    trade_.server().http().ClearFaults();
    trade_.server().http().Inject(c.fault.On("/api/v1.1/rest/ContractorOrder/{id}"));
    // A new order id for every case means that nothing cached for an earlier one can answer in
    // place of the broken response.
    PutOrder("co-" + c.name, "so-x");
    const Status added =
        controller_->AddOrder(kOrg, "co-" + c.name, registry_.shared(), std::nullopt);
    EXPECT_FALSE(added) << c.name;
    EXPECT_THAT(Listed(), IsEmpty()) << c.name;
  }
}

// Adds an order whose ABLater sync hangs, starts the removal meanwhile, and then lets the sync go.
// If the removal did not wait, the late add would write the order's filter back after it had been
// removed.
TEST_F(AddOrderTest, ARemovalWaitsForTheCollectionsNotWaitedFor) {
  // ABLater's first sync is held until the removal has had its chance to run.
  std::promise<void> go;
  // Shared, so that more than one exchange may wait on the same release. Once the value is set,
  // later waits return at once.
  const std::shared_future<void> released = go.get_future().share();
  std::atomic<bool> holding = true;
  sync_.OnExchange([&](const pb::PBSyncInput& input, pb::PBSyncOutput&) {
    // Holds only ABLater. Blocking a collection that AddOrder waits for would hang the call below,
    // since the release comes after it.
    if (input.collection() == "ABLater" && holding) released.wait();
  });
  ASSERT_OK(controller_->AddOrder(kOrg, "co-1", registry_.shared(), std::nullopt));
  // Runs on its own thread because the removal blocks until ABLater is added, and that needs the
  // release further down. Called directly, it would never return.
  std::thread removal(
      [&] { EXPECT_OK(controller_->RemoveOrderLocalOnly(kOrg, "co-1", registry_.shared())); });
  // Gives the removal time to reach its wait. A removal that does not wait would most likely
  // finish within this pause, and the last checks would then find the order's clause.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  holding = false;
  go.set_value();
  removal.join();
  // The handler refers to local variables of this test, so it is taken off before they go out of
  // scope.
  sync_.OnExchange(nullptr);
  AwaitDatabase("ABLater");

  // The removal came after the collection was added, so no filter of the order is left.
  EXPECT_THAT(Stored("ABLater"), ElementsAre("_visibilityMode=always"));
  EXPECT_THAT(LocalIds("ABLater"), IsEmpty());
  EXPECT_THAT(Listed(), IsEmpty());
}

TEST_F(AddOrderTest, ReKeyingMovesTheFeaturesTheFiltersAndTheListEntry) {
  ASSERT_OK(controller_->AddOrder(kOrg, "co-1", registry_.shared(), std::nullopt));
  // Saved on this device and not yet synced, so the re-key has to reach local changes as well as
  // rows that came from the server.
  registry_.Save("ABPlain", "p-local", {{"_orderId", "co-1"}});
  // The re-key waits for ABLater, which the add does not wait for.
  ASSERT_OK(controller_->HandleOrderIdChange("co-1", "co-1b", "c1", kOrg, registry_.shared()));
  EXPECT_EQ(registry_.Column("ABPlain", "_orderId")["p-local"], Value("co-1b"));
  EXPECT_THAT(Listed(), ElementsAre(OrderEntry{"co-1b", std::string(kOrg)}));
  // The old clause is taken out and the new one is put last, which is why "_orderId=co-1,
  // _visibilityMode=always" turns into "_visibilityMode=always, _orderId=co-1b".
  EXPECT_THAT(Stored("ABPlain"), ElementsAre("_visibilityMode=always", "_orderId=co-1b"));
  EXPECT_THAT(Stored("ABLater"), ElementsAre("_visibilityMode=always", "_orderId=co-1b"));
  // The service order stays the same when the order id changes, so this filter keeps both its
  // clauses and their order.
  EXPECT_THAT(Stored("ABWorkReport"),
              ElementsAre("_serviceOrderId=so-1", "_visibilityMode=always"));

  // What another device adds under the new id comes here, and the moved feature goes there.
  sync_.Put("ABPlain", "p-elsewhere", {{"_orderId", "co-1b"}});
  sync_.Put("ABLater", "l-elsewhere", {{"_orderId", "co-1b"}});
  // One sync goes both ways: it fetches the rows put under co-1b and sends p-local with its new
  // id.
  ASSERT_OK(registry_->Sync({}).Error());
  EXPECT_THAT(LocalIds("ABPlain"), Contains("p-elsewhere"));
  EXPECT_THAT(LocalIds("ABLater"), Contains("l-elsewhere"));
  EXPECT_EQ(sync_.Attribute("ABPlain", "p-local", "_orderId"), Value("co-1b"));

  // An id that stays what it was, as the planner's own trade client answers, keeps its filter.
  ASSERT_OK(controller_->HandleOrderIdChange("co-1b", "co-1b", "c1", kOrg, registry_.shared()));
  EXPECT_THAT(Listed(), ElementsAre(OrderEntry{"co-1b", std::string(kOrg)}));
  EXPECT_THAT(Stored("ABPlain"), ElementsAre("_visibilityMode=always", "_orderId=co-1b"));
  EXPECT_THAT(Stored("ABLater"), ElementsAre("_visibilityMode=always", "_orderId=co-1b"));

  // An old id that is not listed still moves the features.
  ASSERT_OK(controller_->HandleOrderIdChange("co-x", "co-y", "c1", kOrg, registry_.shared()));
  // The new id is added to the list even though there was no old entry to replace.
  EXPECT_THAT(Listed(), ElementsAre(OrderEntry{"co-1b", std::string(kOrg)},
                                    OrderEntry{"co-y", std::string(kOrg)}));
}

// Makes the re-key fail at three points: no registry, a database that refuses writes, and a
// database that is closed. After each one the list must still hold co-1.
TEST_F(AddOrderTest, AReKeyThatMissesADatabaseFailsAndKeepsTheOldIdForARetry) {
  ASSERT_OK(controller_->AddOrder(kOrg, "co-1", registry_.shared(), std::nullopt));
  registry_.Save("ABPlain", "p-local", {{"_orderId", "co-1"}});
  // Checks the places that hold the old id together: the list, a local feature and the stored
  // filter. A half-done change would show as a mismatch between them.
  const auto unchanged = [&] {
    EXPECT_THAT(Listed(), ElementsAre(OrderEntry{"co-1", std::string(kOrg)}));
    EXPECT_EQ(registry_.Column("ABPlain", "_orderId")["p-local"], Value("co-1"));
    EXPECT_THAT(Stored("ABPlain"), ElementsAre("_orderId=co-1", "_visibilityMode=always"));
  };

  EXPECT_THAT(controller_->HandleOrderIdChange("co-1", "co-2", "c1", kOrg, nullptr),
              FailsWith("unable to change order id from co-1 to co-2: no sync databases"));
  unchanged();

  const std::string plain = registry_->GetSyncDb("ABPlain").value()->db().DbPath();
  // Opens a second connection to the same file. Triggers are part of the database's schema, so
  // they also apply to the writes the controller makes through its own connection.
  const auto exec = [&](std::string_view sql) {
    auto db = sqlite::Database::Open(plain).value();
    ASSERT_OK(db->Write().ExecScript(sql));
    db->Close();
  };
  // RAISE(ABORT) undoes the statement and fails it with the given text. Both inserts and updates
  // are blocked, so the change fails whichever of the two it uses.
  exec(R"(CREATE TRIGGER no_insert BEFORE INSERT ON attributes
            BEGIN SELECT RAISE(ABORT, 'the disk is full'); END;
          CREATE TRIGGER no_update BEFORE UPDATE ON attributes
            BEGIN SELECT RAISE(ABORT, 'the disk is full'); END;)");
  EXPECT_THAT(controller_->HandleOrderIdChange("co-1", "co-2", "c1", kOrg, registry_.shared()),
              FailsWith("the disk is full"));
  unchanged();
  exec("DROP TRIGGER no_insert; DROP TRIGGER no_update;");

  // Closing ABLater makes the question about its index fail. That must count as an error and not
  // as "no index", or the collection would be passed over while the order moved on to its new id.
  ASSERT_OK(registry_->GetSyncDb("ABLater").value()->db().Close());
  EXPECT_THAT(controller_->HandleOrderIdChange("co-1", "co-2", "c1", kOrg, registry_.shared()),
              FailsWith("unable to tell whether ABLater has an attribute index for _orderId"));
  EXPECT_THAT(Listed(), ElementsAre(OrderEntry{"co-1", std::string(kOrg)}));

  // Tried again with every database at hand, it is done.
  registry_.Restart();
  ASSERT_OK(controller_->HandleOrderIdChange("co-1", "co-2", "c1", kOrg, registry_.shared()));
  EXPECT_THAT(Listed(), ElementsAre(OrderEntry{"co-2", std::string(kOrg)}));
  // Feature, filters and list end up as after a re-key that succeeds the first time, whatever the
  // failed attempts got done.
  EXPECT_EQ(registry_.Column("ABPlain", "_orderId")["p-local"], Value("co-2"));
  EXPECT_THAT(Stored("ABPlain"), ElementsAre("_visibilityMode=always", "_orderId=co-2"));
  EXPECT_THAT(Stored("ABLater"), ElementsAre("_visibilityMode=always", "_orderId=co-2"));
}

TEST_F(AddOrderTest, MakeSureSyncDbAddedOpensTheCollectionsOfOneFeature) {
  // Replaces the fixture's configuration with a single collection tied to a feature, so the
  // feature name alone decides whether anything is opened.
  Configure(R"({"sync": {"collections": [{"name": "ABPlain", "appFeature": "Ordre",
      "indexFields": ["_orderId"]}]}})");
  // Writes the list entry directly, without AddOrder, so the order is listed while it has no
  // database yet.
  ASSERT_OK(controller_->updatePersistedOrderList("co-1", kOrg, ListChange::kAdd));
  fixture::LogCapture log;
  // A feature that is not enabled counts as success and leaves only a log line, so callers cannot
  // tell from the status that nothing was opened.
  ASSERT_OK(controller_->MakeSureSyncDbAdded(registry_.shared(), "Skogbrann"));
  EXPECT_THAT(log.Text(), HasSubstr("Feature Skogbrann not enabled for org 100000077"));
  ASSERT_OK(controller_->MakeSureSyncDbAdded(registry_.shared(), "Ordre"));
  EXPECT_THAT(Stored("ABPlain"), ElementsAre("_orderId=co-1", "_visibilityMode=always"));
}

TEST_F(AddOrderTest, TheListedOrganisationsConfigurationsAreAtHand) {
  // The lookup goes through the organisations of listed orders, so with an empty list even a
  // configured collection is not found.
  EXPECT_EQ(controller_->ConfigForCollection("ABPlain").value(), std::nullopt);
  ASSERT_OK(controller_->updatePersistedOrderList("co-1", kOrg, ListChange::kAdd));
  const auto found = controller_->ConfigForCollection("ABWorkReport").value();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->OrgNum, kOrg);
  EXPECT_TRUE(found->collection.syncfilter().useserviceorderid());
  EXPECT_EQ(controller_->ConfigForCollection("ABNone").value(), std::nullopt);

  // A listed organisation whose configuration cannot be had is only logged.
  ASSERT_OK(controller_->updatePersistedOrderList("co-2", companies::Ulvmark().orgnum(),
                                                  ListChange::kAdd));
  fixture::LogCapture log;
  controller_->RefreshOrgConfigsFromWeb();
  // One organisation's failure must not spoil the refresh of the others: kOrg is refreshed without
  // complaint, and only the other one is logged.
  EXPECT_THAT(log.Text(), Not(HasSubstr("Unable to refresh org config for " + std::string(kOrg))));
  EXPECT_THAT(log.Text(), HasSubstr("Unable to refresh org config for " +
                                    std::string(companies::Ulvmark().orgnum())));
}

// --- The lists

class OrderListTest : public OrdersTest {
 protected:
  // The list tests need no collections, as they work on the cached lists alone.
  OrderListTest() : OrdersTest({}) {}

  // Writes past the controller, so a test can plant contents that the controller itself would not
  // produce.
  void Store(std::string_view key, std::string_view bytes) {
    ASSERT_OK(cache::BytesToCache(*proxy_.server(), key, bytes));
  }
  // Returns the bytes as stored, with a marker for a missing key, so that an emptied list ("[]")
  // can be told from one that was never written.
  std::string Raw(std::string_view key) {
    return cache::BytesFromCache(*proxy_.server(), key).value().value_or("<absent>");
  }
};

TEST_F(OrderListTest, EachPairIsListedOnceInTheOrderAdded) {
  EXPECT_THAT(Listed(), IsEmpty());
  // The pair is the key, not the order id: the second {1, A} changes nothing, while {1, B} becomes
  // an entry of its own. Five adds thus give four entries.
  for (const auto& [order, org] : std::vector<std::pair<std::string, std::string>>{
           {"1", "A"}, {"2", "B"}, {"1", "A"}, {"3", "A"}, {"1", "B"}}) {
    ASSERT_OK(controller_->updatePersistedOrderList(order, org, ListChange::kAdd));
  }
  EXPECT_THAT(Listed(), ElementsAre(OrderEntry{"1", "A"}, OrderEntry{"2", "B"},
                                    OrderEntry{"3", "A"}, OrderEntry{"1", "B"}));
  EXPECT_THAT(controller_->GetOrgNums(), ElementsAre("A", "B"));
  EXPECT_TRUE(controller_->IsOrderAdded("1", "B"));
  EXPECT_FALSE(controller_->IsOrderAdded("2", "A"));
  // Order 1 is listed under both A and B, and the entry added first wins.
  EXPECT_EQ(controller_->OrgNumForOrderID("1"), "A");
  EXPECT_EQ(controller_->OrgNumForOrderID("9"), std::nullopt);
  EXPECT_TRUE(controller_->HasOrderForOrgNum("B").value());
  EXPECT_FALSE(controller_->HasOrderForOrgNum("C").value());

  // {9, A} was never listed, and removing it still succeeds.
  for (const auto& [order, org] : std::vector<std::pair<std::string, std::string>>{
           {"9", "A"}, {"1", "A"}, {"2", "B"}, {"3", "A"}, {"1", "B"}}) {
    ASSERT_OK(controller_->updatePersistedOrderList(order, org, ListChange::kRemove));
  }
  EXPECT_EQ(Raw(kOrderListKey), "[]");
  EXPECT_THAT(Listed(), IsEmpty());

  // The pending marks work the same way.
  ASSERT_OK(controller_->updatePendingOrderCleanupList("1", "A", ListChange::kAdd));
  ASSERT_OK(controller_->updatePendingOrderCleanupList("1", "A", ListChange::kAdd));
  EXPECT_THAT(controller_->pendingOrderCleanups().value(), ElementsAre(OrderEntry{"1", "A"}));
  ASSERT_OK(controller_->updatePendingOrderCleanupList("1", "A", ListChange::kRemove));
  EXPECT_THAT(controller_->pendingOrderCleanups().value(), IsEmpty());
}

TEST_F(OrderListTest, AnUnreadableListIsAClearErrorAndIsNotOverwritten) {
  // A stored null reads as an empty list, unlike the contents below, which are errors.
  Store(kOrderListKey, "null");
  EXPECT_THAT(Listed(), IsEmpty());
  const std::string garbage[] = {"\x01\xff\x7f random", "[{\"OrderId\": \"1\"", "{\"a\": 1}",
                                 "[{\"OrderId\": 5}]"};
  for (const std::string& bytes : garbage) {
    Store(kOrderListKey, bytes);
    fixture::LogCapture log;
    EXPECT_THAT(controller_->GetOrders(), FailsWith("Unable to unmarhal order list from cache"));
    // These two calls have no way to return an error, so they answer "none" and "no", and the
    // reason goes to the log checked below.
    EXPECT_THAT(controller_->GetOrgNums(), IsEmpty());
    EXPECT_FALSE(controller_->IsOrderAdded("1", "A"));
    // The result itself is tested here, without value(), so false means that the read failed and
    // not that the organisation has no orders.
    EXPECT_FALSE(controller_->HasOrderForOrgNum("A"));
    EXPECT_THAT(controller_->updatePersistedOrderList("1", "A", ListChange::kAdd),
                FailsWith("unable to unmarhal order list from cache: "));
    // An add that cannot read the list must stop before writing. Starting over from an empty list
    // would lose every order already in it.
    EXPECT_EQ(Raw(kOrderListKey), bytes);
    EXPECT_THAT(log.Text(), HasSubstr("Unable to get order list: "));

    Store(kPendingCleanupKey, bytes);
    EXPECT_THAT(controller_->pendingOrderCleanups(),
                FailsWith("unable to read pending order cleanup markers: "));
    // The marks are read before anything else can matter, so the null argument is not what fails
    // the call.
    EXPECT_THAT(controller_->RepairSyncFilters({}, nullptr),
                FailsWith("unable to read pending order cleanup markers: "));
  }
}

TEST_F(OrderListTest, TheConfigurationIsAskedForTheTradeSystemsEnvironment) {
  // Pairs the trade system's prefix with the environment in the configuration's name. An empty
  // prefix stays empty, "utv." becomes "dev", and an unknown one such as "x." falls back to "stg".
  const struct {
    std::string sd_env, environment;
  } cases[] = {{"", ""}, {"utv.", "dev"}, {"tst.", "tst"}, {"stg.", "stg"}, {"x.", "stg"}};
  for (const auto& c : cases) {
    const ControllerPtr controller = std::make_shared<Controller>(
        ControllerFields{.cache = proxy_.server(),
                         .configServerHost = config_.host(),
                         .Release = {.App = "planner", .SdEnv = c.sd_env}});
    config_.http().ClearRequests();
    // Only the requested name matters, so the result is dropped and the test counts requests for
    // that path.
    static_cast<void>(controller->OrgConfigForOrgNum(kOrg));
    const std::string wanted =
        orgconfig::OrgConfigNameForRelease({.App = "planner", .SdEnv = c.environment}, kOrg)
            .value();
    EXPECT_EQ(config_.http().RequestCount("/" + wanted), 1u) << c.sd_env;
  }
  // An unknown app fails while the name is being made, so no server host is needed here.
  const ControllerPtr bad = std::make_shared<Controller>(
      ControllerFields{.cache = proxy_.server(), .Release = {.App = "nothing"}});
  EXPECT_THAT(bad->OrgConfigForOrgNum(kOrg),
              FailsWith("unable to get org config name: unable to get app config for app"));
}

// --- An order's filter, without the network

TEST(SyncFilter, ValuesFollowTheirRules) {
  const auto value = [](std::string_view json) {
    return ParseJson<pb::ConfigSyncFilterValue>(json).value();
  };
  const Replacements org = {{"{{orgNum}}", "42"}};
  // Where several values are set, contains goes before the integer, and the integer before the
  // list. Every occurrence of a placeholder is replaced, so "x{{orgNum}}y{{orgNum}}" becomes
  // "x42y42". The narrowed integer keeps its sign, as -1 shows.
  const struct {
    std::string json, filter;
  } cases[] = {
      {R"({"attributeName": "a", "stringValue": "x{{orgNum}}y{{orgNum}}"})", "a=x42y42"},
      {R"({"attributeName": "a", "containsValue": "{{orgNum}}", "intValue": 3})", "a~42"},
      {R"({"attributeName": "a", "intValue": 5})", "a=5"},
      {R"({"attributeName": "a", "intValue": 4294967301})", "a=5"},
      {R"({"attributeName": "a", "intValue": -1, "anyOfValues": ["p"]})", "a=-1"},
  };
  for (const auto& c : cases) {
    pb::PBSyncInputFilter filter;
    *filter.add_attributequeryfilter() = pbAttributeQueryFilterFromConfig(value(c.json), org);
    EXPECT_THAT(Describe(filter), ElementsAre(c.filter)) << c.json;
  }
  const auto filter = ParseJson<pb::ConfigSyncFilter>(
                          R"({"ors": [{"attributeName": "a", "stringValue": "b"}],
                              "ands": [{"attributeName": "c", "stringValue": "{{orgNum}}"}]})")
                          .value();
  // The placeholder occurs only in "ands", where it is not replaced, so there is no need to look
  // up a number for it.
  EXPECT_FALSE(syncFilterNeedsOrgNum(&filter));
  EXPECT_FALSE(syncFilterNeedsOrgNum(nullptr));
  EXPECT_EQ(pbSyncInputFilterFromConfigOrs(nullptr, {}, {}), std::nullopt);
}

TEST(SyncFilter, TheMigratedFilterHasTheServiceOrderOnce) {
  using syncmessages::StringFilter;
  // Holds the order clause to be swapped, an unrelated clause, a required clause and an extent, to
  // show what a migration carries over. The first two go from "_orderId=A, tema=x" to "tema=x,
  // _serviceOrderId=S"; the required clause stays and the extent is dropped.
  pb::PBSyncInputFilter stored;
  *stored.add_attributequeryfilter() = StringFilter("_orderId", "A");
  *stored.add_attributequeryfilter() = StringFilter("tema", "x");
  *stored.add_requiredvaluefilter() = StringFilter("r", "1");
  stored.mutable_extent()->set_xmin(1);
  EXPECT_THAT(Describe(buildMigratedFilter(stored, "_orderId", "A", "S").value()),
              ElementsAre("tema=x", "_serviceOrderId=S", "AND r=1"));
  EXPECT_FALSE(buildMigratedFilter(stored, "_orderId", "A", "S")->has_extent());
  *stored.add_attributequeryfilter() = StringFilter("_serviceOrderId", "S");
  // The service order is already stored this time, and it still comes out once.
  EXPECT_THAT(Describe(buildMigratedFilter(stored, "_orderId", "A", "S").value()),
              ElementsAre("tema=x", "_serviceOrderId=S", "AND r=1"));
  // Without a clause for order B there is nothing to migrate, and the empty result says so instead
  // of handing back an unchanged filter.
  EXPECT_EQ(buildMigratedFilter(stored, "_orderId", "B", "S"), std::nullopt);
}

class LookupTest : public OrdersTest {
 protected:
  LookupTest() : OrdersTest({}) { PutOrder("co-1", "so-1"); }
};

TEST_F(LookupTest, TheServiceOrderNeedsTheOrderIdFieldAndAClient) {
  EXPECT_EQ(controller_->serviceOrderId("co-1", kOrg, cache::kWebThenCache).value(), "so-1");
  EXPECT_EQ(controller_->workTeamOrgNumForOrder("co-1", kOrg, cache::kWebThenCache).value(),
            kWorkTeam);
  // An empty service order id in the answer counts as missing and fails the call, so it cannot end
  // up as a filter value.
  PutOrder("co-2", "");
  EXPECT_THAT(controller_->serviceOrderId("co-2", kOrg, cache::kWebThenCache),
              FailsWith("unable to get service order ID for co-2 in org 100000077"));

  // With another default field the direct lookup refuses to work, while the lookup for sync
  // filters still finds so-1 through the memo.
  const ControllerPtr by_head = NewController({.defaultFieldName = "_headId"});
  EXPECT_THAT(by_head->serviceOrderId("co-1", kOrg, cache::kWebThenCache),
              FailsWith("fetching service order id by '_headId' is not supported"));
  ContractorOrderHeadCache memo(*by_head);
  EXPECT_EQ(by_head->serviceOrderIdForSyncFilter("co-1", kOrg, &memo).value(), "so-1");

  // Without a client, both the direct lookup and the memo return an error.
  const auto without = std::make_shared<Controller>(ControllerFields{.cache = proxy_.server()});
  EXPECT_THAT(without->serviceOrderId("co-1", kOrg, cache::kWebThenCache),
              FailsWith("missing rireroro client for order co-1 in org 100000077"));
  ContractorOrderHeadCache none(*without);
  EXPECT_THAT(none.get(kOrg, "co-1", cache::kCacheThenWeb), FailsWith("missing rireroro client"));
}

TEST_F(LookupTest, TheMemoFetchesOncePerModeAndNeverKeepsAFailure) {
  const auto fetches = [&] {
    return trade_.server().http().RequestCount("/api/v1.1/rest/ContractorOrder/{id}");
  };
  ContractorOrderHeadCache memo(*controller_);
  // Counted as a difference, so requests made before this point do not matter.
  const size_t before = fetches();
  ASSERT_OK(memo.get(kOrg, "co-1", cache::kCacheThenWeb));
  ASSERT_OK(memo.get(kOrg, "co-1", cache::kCacheThenWeb));
  ASSERT_OK(memo.get(kOrg, "co-1", cache::kWebThenCache));
  // Three lookups make two requests: the second is answered by the memo, and the third uses
  // another mode, which has an entry of its own.
  EXPECT_EQ(fetches() - before, 2u);
  EXPECT_FALSE(memo.get(kOrg, "co-9", cache::kWebThenCache));
  const size_t after_failure = fetches();
  EXPECT_FALSE(memo.get(kOrg, "co-9", cache::kWebThenCache));
  // Compares with "greater than", so the test does not depend on how many requests a single failed
  // lookup makes.
  EXPECT_GT(fetches(), after_failure);
}

class SupplyPointsTest : public OrdersTest {
 protected:
  SupplyPointsTest() : OrdersTest({}) {
    featurelayer::FeatureLayerInfo points =
        fixture::LayerWith({{"_orderId"}, {"_headId"}, {"name"}, {"_type"}, {"_groupId"}});
    points.GeometryType = "esriGeometryPoint";
    sync_.SetLayer("ABSupplyPoints", points);
    Configure(R"({"sync": {"collections": [
      {"name": "ABSupplyPoints", "appFeature": "SupplyPoints", "indexFields": ["_orderId"]}]}})");
    PutOrder("co-1", "so-1");
  }

  Status Reload() const {
    // The head id has to be the one the supply points are created under, or the reload would read
    // another order's list.
    return controller_->ReloadRetroFeatures(kOrg, "co-1", "h-co-1", registry_.shared(),
                                            std::nullopt);
  }
};

// A reload removes local points that are not in the answer, so an answer that is not a list must
// be an error. Read as "no points", it would delete both.
TEST_F(SupplyPointsTest, OnlyAListOfNoSupplyPointsRemovesThem) {
  ASSERT_OK(controller_->AddOrder(kOrg, "co-1", registry_.shared(), std::nullopt));
  // One supply point gives two features, one for pickup and one for turning, each with its
  // GeoPositionID as local id.
  ASSERT_OK(vsys_->CreateSupplyPoint(
      "h-co-1", {.Name = "Veien",
                 .PickupPoint = {.GeoPositionID = "sp-a", .Latitude = 60.1, .Longitude = 10.2},
                 .TurningPoint = {.GeoPositionID = "sp-b", .Latitude = 60.2, .Longitude = 10.3}}));
  ASSERT_OK(Reload());
  const std::vector<std::string> both = {"sp-a", "sp-b"};
  // Stops the test if the points did not arrive, since the loop below could not show that they are
  // kept.
  ASSERT_EQ(LocalIds("ABSupplyPoints"), both);

  // Names the method as well as the path, so only the reading of supply points is faulted.
  constexpr std::string_view kRead = "GET /VHX/api/v1/rest/io/{head}/supplypoint";
  for (const std::string_view body : {"", "null", " null ", "{}", "\"\""}) {
    trade_.server().http().ClearFaults();
    trade_.server().http().Inject(
        standin::Fault::WithResponse(http::JsonResponse(200, std::string(body))).On(kRead));
    EXPECT_FALSE(Reload()) << "'" << body << "'";
    EXPECT_EQ(LocalIds("ABSupplyPoints"), both) << "'" << body << "'";
  }
  trade_.server().http().ClearFaults();
  // An empty list is a proper answer, and the only one here that may clear the collection.
  trade_.server().http().Inject(
      standin::Fault::WithResponse(http::JsonResponse(200, "[]")).On(kRead));
  ASSERT_OK(Reload());
  EXPECT_THAT(LocalIds("ABSupplyPoints"), IsEmpty());
}

}  // namespace
}  // namespace ovra::controller
