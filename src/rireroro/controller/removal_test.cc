/*
 * Runs adds, removals and repairs through the controller while the sync server, trade system and
 * order cache are made to fail, and checks what is left. The evidence is the same in most tests:
 * the order list, the pending marks, the stored filters and the local rows of each collection. A
 * removal that could not finish should leave its mark, and a later repair should clear it. Filters
 * are compared in stored order, so the sequence of adds in a test matters to its expectations. The
 * last test drops the fixed sequence and mixes the operations from several threads.
 */
#include <atomic>
#include <future>
#include <random>
#include <thread>

#include "base/cache/values.h"
#include "org/companies/registry.h"
#include "rireroro/controller/controller_test.h"
#include "sync/messages/filters.h"
#include "testing/check/eventually.h"
#include "testing/check/log_capture.h"

namespace ovra::controller {
namespace {

using rireroro::OrderEntry;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One collection of each kind: adding co-1 puts _orderId=co-1 into ABPlain but
// _serviceOrderId=so-1 into ABWorkReport.
constexpr char kConfig[] = R"({"sync": {"collections": [
  {"name": "ABPlain", "indexFields": ["_orderId"]},
  {"name": "ABWorkReport", "indexFields": ["_serviceOrderId", "_orderId"],
   "syncFilter": {"useServiceOrderId": true}}]}})";

// co-1 and co-2 share service order so-1, and so the row w-1, while co-3 has so-3 to itself. In
// ABPlain, p-1 belongs to co-1 and p-2 to co-2; co-3 has no rows, so adding it brings none.
class RemovalTest : public OrdersTest {
 protected:
  RemovalTest() : OrdersTest({"ABPlain", "ABWorkReport"}) {
    Configure(kConfig);
    for (const char* id : {"co-1", "co-2"}) PutOrder(id, "so-1");
    PutOrder("co-3", "so-3");
    sync_.Put("ABPlain", "p-1", {{"_orderId", "co-1"}});
    sync_.Put("ABPlain", "p-2", {{"_orderId", "co-2"}});
    sync_.Put("ABWorkReport", "w-1", {{"_serviceOrderId", "so-1"}});
  }

  void Add(std::string_view order_id) {
    // ASSERT_OK leaves only this helper when it fails; the calling test goes on.
    ASSERT_OK(controller_->AddOrder(kOrg, order_id, registry_.shared(), std::nullopt));
  }
  OrderEntry Entry(std::string_view order_id) const {
    return {std::string(order_id), std::string(kOrg)};
  }
  rireroro::OrdersEntry Pending() const { return controller_->pendingOrderCleanups().value(); }
};

TEST_F(RemovalTest, AFailedSyncKeepsEverythingInPlace) {
  Add("co-1");
  // Saved only in the local database, so it is the change that a removal without a sync would
  // lose.
  registry_.Save("ABPlain", "p-local", {{"_orderId", "co-1"}, {"note", "unsent"}});
  // Whole exchanges and single batch items are both made to fail, so that the change cannot get
  // through either way.
  sync_.FailExchanges("ABPlain", 503);
  sync_.FailBatchItems("ABPlain", [] {
    pb::PBSyncBatchItemError error;
    error.set_code(pb::PBSyncBatchItemError::UNAVAILABLE);
    return error;
  }());

  const Status removed = controller_->RemoveOrder(kOrg, "co-1", registry_.shared());
  // An assertion, because the next line reads the error, which exists only on failure.
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().Is(kLocalChangesNotSent));
  EXPECT_THAT(removed, FailsWith("local changes could not be sent: "));
  EXPECT_THAT(Listed(), ElementsAre(Entry("co-1")));
  // No mark shows that the removal stopped in SyncBeforeRemove(), before removeOrder() began.
  EXPECT_THAT(Pending(), IsEmpty());
  EXPECT_THAT(Stored("ABPlain"), ElementsAre("_orderId=co-1", "_visibilityMode=always"));
  EXPECT_THAT(LocalIds("ABPlain"), ElementsAre("p-1", "p-local"));

  // Once the change has gone, the order goes, and its rows with it; the server keeps them.
  sync_.FailExchanges("ABPlain", std::nullopt);
  sync_.FailBatchItems("ABPlain", std::nullopt);
  ASSERT_OK(controller_->RemoveOrder(kOrg, "co-1", registry_.shared()));
  EXPECT_EQ(sync_.Attribute("ABPlain", "p-local", "note"), Value("unsent"));
  EXPECT_THAT(Listed(), IsEmpty());
  EXPECT_THAT(Pending(), IsEmpty());
  EXPECT_THAT(Stored("ABPlain"), ElementsAre("_visibilityMode=always"));
  EXPECT_THAT(LocalIds("ABPlain"), IsEmpty());
  EXPECT_THAT(Stored("ABWorkReport"), ElementsAre("_visibilityMode=always"));
}

TEST_F(RemovalTest, ACollectionWithoutADatabaseHasNothingToSend) {
  Add("co-1");
  // The collection stays configured but loses its database. Sending may pass over it, while the
  // cleanup has to report it.
  ASSERT_OK(registry_->RemoveSyncDatabase("ABWorkReport"));
  // Synced: only the collection that has a database.
  ASSERT_OK(controller_->SyncBeforeRemove(kOrg, "co-1", registry_.shared()));
  fixture::LogCapture log;
  ASSERT_OK(controller_->RemoveOrder(kOrg, "co-1", registry_.shared()));
  EXPECT_THAT(Listed(), IsEmpty());
  EXPECT_THAT(Stored("ABPlain"), ElementsAre("_visibilityMode=always"));
  // The repair finishes it once the database is there.
  EXPECT_THAT(log.Text(), HasSubstr("Unable to get existing sync db for ABWorkReport: "));
  // The order has left the list, yet the text from ABWorkReport keeps the mark.
  EXPECT_THAT(Pending(), ElementsAre(Entry("co-1")));
  registry_.Add("ABWorkReport");
  ASSERT_OK(controller_->RepairSyncFilters({}, registry_.shared()));
  EXPECT_THAT(Pending(), IsEmpty());
}

TEST_F(RemovalTest, SyncBeforeRemovalNeedsTheConfiguredCollections) {
  // Without databases the check succeeds before it looks at the configuration.
  EXPECT_OK(controller_->SyncBeforeRemove(kOrg, "co-1", nullptr));
  const std::string unconfigured = companies::Ulvmark().orgnum();
  const Status refused = controller_->SyncBeforeRemove(unconfigured, "co-1", registry_.shared());
  // The refusal must be recognisable by its kind, not only by its text.
  EXPECT_TRUE(refused.error().Is(kLocalChangesNotSent));
  EXPECT_THAT(refused, FailsWith("cannot resolve sync collections for " + unconfigured + "/co-1"));
}

TEST_F(RemovalTest, TwoOrdersOfOneServiceOrderShareItsFilterUntilTheLast) {
  Add("co-1");
  Add("co-2");
  ASSERT_THAT(Stored("ABWorkReport"),
              ElementsAre("_serviceOrderId=so-1", "_visibilityMode=always"));

  fixture::LogCapture log;
  // co-2 is still listed and resolves to so-1, a definite match: ABWorkReport keeps its filter and
  // w-1, while ABPlain loses co-1's filter and p-1.
  ASSERT_OK(controller_->RemoveOrderLocalOnly(kOrg, "co-1", registry_.shared()));
  EXPECT_THAT(log.Text(), HasSubstr("Other order is using sync filter for co-1"));
  EXPECT_THAT(Stored("ABWorkReport"),
              ElementsAre("_serviceOrderId=so-1", "_visibilityMode=always"));
  EXPECT_THAT(LocalIds("ABWorkReport"), ElementsAre("w-1"));
  // Adding co-1 stored its filter and then the visibility mode, and co-2's filter came after them.
  // With co-1's taken out, the visibility mode is first.
  EXPECT_THAT(Stored("ABPlain"), ElementsAre("_visibilityMode=always", "_orderId=co-2"));
  EXPECT_THAT(LocalIds("ABPlain"), ElementsAre("p-2"));

  // Down, the trade system's answers come from the proxy's copies.
  trade_.server().http().SetDown(true);
  // No other order uses so-1 now, so this removal takes the filter and w-1 with it.
  ASSERT_OK(controller_->RemoveOrder(kOrg, "co-2", registry_.shared()));
  EXPECT_THAT(Stored("ABWorkReport"), ElementsAre("_visibilityMode=always"));
  EXPECT_THAT(LocalIds("ABWorkReport"), IsEmpty());
  EXPECT_THAT(Listed(), IsEmpty());
  EXPECT_THAT(Pending(), IsEmpty());
}

TEST_F(RemovalTest, AnOrderThatCannotBeToldKeepsTheFilterAndTheRemovalPending) {
  Add("co-1");
  // co-2 is listed, but its service order was never fetched and the trade system is down.
  ASSERT_OK(controller_->updatePersistedOrderList("co-2", kOrg, ListChange::kAdd));
  trade_.server().http().SetDown(true);
  // The removal succeeds for the caller although co-2 cannot be resolved. The doubt shows only in
  // the kept filter and the mark below.
  ASSERT_OK(controller_->RemoveOrder(kOrg, "co-1", registry_.shared()));
  EXPECT_THAT(Stored("ABWorkReport"),
              ElementsAre("_serviceOrderId=so-1", "_visibilityMode=always"));
  EXPECT_THAT(Pending(), ElementsAre(Entry("co-1")));
  EXPECT_THAT(Listed(), ElementsAre(Entry("co-2")));

  // A repair meanwhile keeps the organisation's service-order filters too, and says why.
  EXPECT_THAT(controller_->RepairSyncFilters({"co-2"}, registry_.shared()),
              FailsWith("100000077/co-2: unable to resolve serviceOrderId"));
  EXPECT_THAT(Stored("ABWorkReport"),
              ElementsAre("_serviceOrderId=so-1", "_visibilityMode=always"));

  // Once co-2 can be told, it is found to use the filter, and the removal ends.
  trade_.server().http().SetDown(false);
  // co-2 now resolves to so-1. That is a definite match without a failure, so the shared filter
  // stays and the mark can go.
  ASSERT_OK(controller_->RepairSyncFilters({"co-2"}, registry_.shared()));
  EXPECT_THAT(Pending(), IsEmpty());
  EXPECT_THAT(Stored("ABWorkReport"),
              ElementsAre("_serviceOrderId=so-1", "_visibilityMode=always"));
}

TEST_F(RemovalTest, AListThatCannotBeReadKeepsASharedFilterAndTheRemovalPending) {
  Add("co-1");
  Add("co-2");
  // Kept as raw bytes, taken while both orders are listed, so the exact list can be put back
  // later.
  const std::string listed = cache::BytesFromCache(*proxy_.server(), kOrderListKey).value().value();
  // Whether co-2 still uses the service order's filter cannot be told now.
  ASSERT_OK(cache::BytesToCache(*proxy_.server(), kOrderListKey, "[{\"OrderId\": 5}]"));
  // The replaced list has a number where an order id belongs and cannot be read. The pending list
  // is kept apart from it, so the mark can still be written.
  ASSERT_OK(controller_->RemoveOrderLocalOnly(kOrg, "co-1", registry_.shared()));
  EXPECT_THAT(Stored("ABWorkReport"),
              ElementsAre("_serviceOrderId=so-1", "_visibilityMode=always"));
  EXPECT_THAT(LocalIds("ABWorkReport"), ElementsAre("w-1"));
  EXPECT_THAT(Pending(), ElementsAre(Entry("co-1")));

  // Once the list reads again, the repair finishes the removal and co-2 keeps its rows.
  ASSERT_OK(cache::BytesToCache(*proxy_.server(), kOrderListKey, listed));
  ASSERT_OK(controller_->RepairSyncFilters({"co-2"}, registry_.shared()));
  EXPECT_THAT(Pending(), IsEmpty());
  // The bytes put back still name co-1, so the repair had to drop it from the list as well as
  // clear its mark.
  EXPECT_THAT(Listed(), ElementsAre(Entry("co-2")));
  EXPECT_THAT(Stored("ABWorkReport"),
              ElementsAre("_serviceOrderId=so-1", "_visibilityMode=always"));
  EXPECT_THAT(LocalIds("ABWorkReport"), ElementsAre("w-1"));
}

TEST_F(RemovalTest, AnOrderOfTheSameServiceOrderAddedMeanwhileKeepsItsFilter) {
  // A collection after the work reports, in which co-2's adding is held.
  Configure(R"({"sync": {"collections": [
    {"name": "ABPlain", "indexFields": ["_orderId"]},
    {"name": "ABWorkReport", "indexFields": ["_serviceOrderId", "_orderId"],
     "syncFilter": {"useServiceOrderId": true}},
    {"name": "ABSlow", "indexFields": ["_orderId"]}]}})");
  // ABSlow comes last in the configuration, so an add held there is already through with
  // ABWorkReport.
  sync_.SetLayer("ABSlow", OrderLayer());
  Add("co-1");
  std::promise<void> go;
  // A shared future can be waited on by more than one exchange, and waits made after the release
  // return at once.
  const std::shared_future<void> released = go.get_future().share();
  std::atomic<bool> holding = true;
  std::atomic<bool> held = false;
  sync_.OnExchange([&](const pb::PBSyncInput& input, pb::PBSyncOutput&) {
    // Only an exchange for ABSlow that asks for co-2 is held, so the removal of co-1 can run
    // through the same collection freely.
    if (holding && input.collection() == "ABSlow" &&
        syncmessages::ContainsFilter(input.filter(),
                                     syncmessages::StringFilter("_orderId", "co-2"))) {
      // Set before the wait, so that the test can see that the add has reached the hold.
      held = true;
      released.wait();
    }
  });

  // Capturing starts before the threads do, because both waits below look for lines that the
  // threads write.
  fixture::LogCapture log;
  std::thread adding([&] { Add("co-2"); });
  // co-2 has its work-report filter, which co-1's was already, and is not listed yet.
  EXPECT_TRUE(Eventually(
      [&] { return held && log.Text().contains("Order co-2 added to collection ABWorkReport"); }));
  // Turns are per order, so removing co-1 does not wait for the add of co-2 that is being held.
  std::thread removal(
      [&] { EXPECT_OK(controller_->RemoveOrderLocalOnly(kOrg, "co-1", registry_.shared())); });
  // This line is logged when ABSlow begins, so ABWorkReport has been decided while co-2 was still
  // unlisted. Only then is the add let go. The waits use EXPECT, since returning early would
  // destroy joinable threads and end the process.
  EXPECT_TRUE(Eventually(
      [&] { return log.Text().contains("remove order for collection 100000077, co-1, ABSlow"); }));
  holding = false;
  go.set_value();
  adding.join();
  removal.join();
  // The callback refers to locals of this test and must be gone before they are.
  sync_.OnExchange(nullptr);

  EXPECT_THAT(Listed(), ElementsAre(Entry("co-2")));
  EXPECT_THAT(Stored("ABWorkReport"),
              ElementsAre("_serviceOrderId=so-1", "_visibilityMode=always"));
  EXPECT_THAT(LocalIds("ABWorkReport"), ElementsAre("w-1"));
}

TEST_F(RemovalTest, ARemovalStoppedAfterItsMarkIsFinishedByTheRepair) {
  Add("co-1");
  Add("co-3");
  // As if the process had ended just after marking the removal.
  ASSERT_OK(controller_->updatePendingOrderCleanupList("co-1", kOrg, ListChange::kAdd));

  // While the host still has the order, its organisation is left alone.
  fixture::LogCapture log;
  // Deferring is not a failure: the repair returns success and leaves the mark.
  ASSERT_OK(controller_->RepairSyncFilters({"co-1", "co-3"}, registry_.shared()));
  EXPECT_THAT(log.Text(), HasSubstr("RepairSyncFilters: deferring org 100000077"));
  EXPECT_THAT(Pending(), ElementsAre(Entry("co-1")));

  // co-1 is no longer among the active orders, so the repair may finish its removal.
  ASSERT_OK(controller_->RepairSyncFilters({"co-3"}, registry_.shared()));
  EXPECT_THAT(Pending(), IsEmpty());
  EXPECT_THAT(Listed(), ElementsAre(Entry("co-3")));
  EXPECT_THAT(Stored("ABPlain"), ElementsAre("_visibilityMode=always", "_orderId=co-3"));
  EXPECT_THAT(Stored("ABWorkReport"),
              ElementsAre("_visibilityMode=always", "_serviceOrderId=so-3"));
  // p-1 went with co-1's filter, and co-3 has no row of its own here.
  EXPECT_THAT(LocalIds("ABPlain"), IsEmpty());
}

TEST_F(RemovalTest, TheRepairDropsWhatBelongsToNoActiveOrder) {
  Add("co-1");
  Add("co-3");
  // A filter that outlived its order, and one under a key that the controller does not manage.
  registry_->GetSyncDb("ABPlain").value()->AddSyncStringFilter("_orderId", "co-gone").value();
  // Same value as the line above but another key, so that the two differ only in whether the
  // repair may touch them.
  registry_->GetSyncDb("ABPlain").value()->AddSyncStringFilter("tema", "co-gone").value();

  // Both listed orders are active, so the list needs no change. The leftover filter is a matter
  // for the next call.
  EXPECT_EQ(controller_->RepairPersistedOrders({"co-1", "co-3"}).Removed, 0);
  ASSERT_OK(controller_->RepairSyncFilters({"co-1", "co-3"}, registry_.shared()));
  EXPECT_THAT(Stored("ABPlain"), ElementsAre("_orderId=co-1", "_visibilityMode=always",
                                             "_orderId=co-3", "tema=co-gone"));

  // Without databases the list is still repaired.
  EXPECT_THAT(controller_->RepairSyncFilters({"co-1"}, nullptr),
              FailsWith("sync dbs unavailable for orphan filter cleanup"));
  // The list drops co-3 although the call failed for want of databases.
  EXPECT_THAT(Listed(), ElementsAre(Entry("co-1")));

  // No active orders: every managed value goes, and the rows stay.
  ASSERT_OK(controller_->RepairSyncFilters({}, registry_.shared()));
  EXPECT_THAT(Listed(), IsEmpty());
  EXPECT_THAT(Stored("ABPlain"), ElementsAre("_visibilityMode=always", "tema=co-gone"));
  EXPECT_THAT(Stored("ABWorkReport"), ElementsAre("_visibilityMode=always"));
  // p-1 is still here. Removing co-1 would have deleted it together with the filter, but the
  // repair drops only the filter of an order that has no mark.
  EXPECT_THAT(LocalIds("ABPlain"), ElementsAre("p-1"));
}

TEST_F(RemovalTest, RemovingWithoutDatabasesOrConfigurationStillForgetsTheOrder) {
  Add("co-3");
  // Put straight into the list, so co-1 has no filters and only the list entry and the mark are at
  // stake.
  ASSERT_OK(controller_->updatePersistedOrderList("co-1", kOrg, ListChange::kAdd));
  // Success for the caller, although a missing set of databases always leaves a text and so the
  // mark.
  ASSERT_OK(controller_->RemoveOrderLocalOnly(kOrg, "co-1", nullptr));
  EXPECT_THAT(Listed(), ElementsAre(Entry("co-3")));
  EXPECT_THAT(Pending(), ElementsAre(Entry("co-1")));
  EXPECT_THAT(controller_->RepairSyncFilters({"co-3"}, nullptr),
              FailsWith("100000077/co-1: sync dbs unavailable"));

  const std::string unconfigured = companies::Ulvmark().orgnum();
  // cleanupOrder() is called directly to see its texts, which a removal only logs.
  EXPECT_THAT(controller_->cleanupOrder(unconfigured, "co-9", registry_.shared()),
              ElementsAre(HasSubstr("unable to resolve org config: ")));
  // Neither listed nor stored: nothing to do.
  EXPECT_THAT(controller_->cleanupOrder(kOrg, "co-1", registry_.shared()), IsEmpty());
}

// What the controller asks of the production-upload queue.
class RecordingQueue final : public tradeclient::UploadQueue {
 public:
  // The call is recorded before the failure is returned, so a failed attempt counts as well.
  Status RemoveFinishedMatches(std::string_view org_num, std::string_view order_id) override {
    removed.push_back(Sprintf("%v/%v", org_num, order_id));
    if (fail) return Errorf("listing failed");
    return {};
  }
  void Shutdown() override { ++shutdowns; }

  std::vector<std::string> removed;
  bool fail = false;
  int shutdowns = 0;
};

TEST_F(RemovalTest, ForgettingAnOrderTakesItsUploadsAndShutdownStopsTheQueue) {
  const auto queue = std::make_shared<RecordingQueue>();
  // A second controller is needed because the fixture's own has no upload queue.
  const ControllerPtr controller = NewController({.ProductionUploads = queue});
  ASSERT_OK(controller->updatePersistedOrderList("co-1", kOrg, ListChange::kAdd));
  ASSERT_OK(controller->ForgetOrder(kOrg, "co-1"));
  EXPECT_THAT(queue->removed, ElementsAre("100000077/co-1"));
  EXPECT_THAT(Listed(), IsEmpty());

  // The list entry goes also when the uploads cannot be removed, and the failure is told.
  queue->fail = true;
  ASSERT_OK(controller->updatePersistedOrderList("co-1", kOrg, ListChange::kAdd));
  // The uploads come first in ForgetOrder(), so the empty list below shows that the second step
  // ran in spite of this error.
  EXPECT_THAT(controller->ForgetOrder(kOrg, "co-1"),
              FailsWith("Unable to remove from production uploads: listing failed"));
  EXPECT_THAT(Listed(), IsEmpty());

  controller->Shutdown();
  EXPECT_EQ(queue->shutdowns, 1);
  controller_->Shutdown();  // Without a queue there is nothing to stop.
}

// Orders added, removed and repaired from several threads at once.
TEST_F(RemovalTest, ConcurrentAddsRemovalsAndRepairsKeepListAndFiltersInStep) {
  constexpr int kOrders = 20;
  constexpr int kThreads = 8;
  std::vector<std::string> ids;
  for (int i = 0; i < kOrders; ++i) {
    ids.push_back(Sprintf("c-%d", i));
    // Each order has a service order of its own, so no filter is shared and every listed order
    // must have both of its filters.
    PutOrder(ids.back(), Sprintf("s-%d", i));
  }
  Add(ids[0]);  // The databases exist before the threads start.
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Fixed seeds repeat each thread's choices from run to run; how the threads interleave still
      // varies.
      std::mt19937 random(1234 + t);
      for (int step = 0; step < 12; ++step) {
        const std::string& id = ids[random() % kOrders];
        Status done;
        // Two cases in five add, two remove and one repairs. Over 8 threads of 12 steps, 96
        // operations, that is roughly 38, 38 and 19.
        switch (random() % 5) {
          case 0:
          case 1:
            done = controller_->AddOrder(kOrg, id, registry_.shared(), std::nullopt);
            break;
          case 2:
          case 3:
            done = controller_->RemoveOrderLocalOnly(kOrg, id, registry_.shared());
            break;
          default:
            // All ids are passed as active, so a repair here has no reason to drop an order from
            // the list.
            done = controller_->RepairSyncFilters(ids, registry_.shared());
        }
        // Failures are counted and checked after the join, so one bad step does not cut the rest
        // of the run short.
        if (!done) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);

  // Read after the threads have been joined, so the list and the filters no longer change between
  // the reads.
  const rireroro::OrdersEntry listed = Listed();
  std::set<std::string> unique;
  // insert() reports false for an id already seen, so an order listed twice fails here.
  for (const OrderEntry& entry : listed) EXPECT_TRUE(unique.insert(entry.OrderId).second);
  const pb::PBSyncInputFilter plain =
      registry_->GetSyncDb("ABPlain").value()->GetSyncFilter().value();
  const pb::PBSyncInputFilter reports =
      registry_->GetSyncDb("ABWorkReport").value()->GetSyncFilter().value();
  // Checks one direction: each listed order has its filters. Filters without a listed order are
  // not looked for.
  for (const std::string& id : unique) {
    EXPECT_TRUE(syncmessages::ContainsFilter(plain, syncmessages::StringFilter("_orderId", id)))
        << id;
    // Rebuilds the service order from the id: "c-7" without its first two characters is "7", which
    // gives "s-7".
    EXPECT_TRUE(syncmessages::ContainsFilter(
        reports, syncmessages::StringFilter("_serviceOrderId", "s-" + id.substr(2))))
        << id;
  }
}

}  // namespace
}  // namespace ovra::controller
