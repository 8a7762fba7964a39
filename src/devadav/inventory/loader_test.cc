/*
 * Tests the transaction queue, the queries over planned plant lines, and the loading and saving
 * done by AppLoader and savePBInventoryTransaction. The storage tests run against a fixture app
 * with its own collections, clock and sync server. A typical save test builds a transaction with
 * the helper below, stores it, and then checks both the stored record and the product's numPlants,
 * because a save has to change the two together. Failures are provoked by making inserts fail
 * after a given count, by naming unknown products or places, or by holding locks from a second
 * thread.
 */
#include "devadav/inventory/loader.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>

#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::inventory {
namespace {

using fixture::kJobId;
using fixture::kStandId;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Each name is a two-letter prefix followed by a fixed part, the same form in which PreSync in
// screens.cc puts its collection names together.
constexpr char kPlaces[] = "UMInventoryPlace";
constexpr char kProducts[] = "UMInventoryProduct";
constexpr char kTransactions[] = "UMInventoryTransaction";
constexpr char kDoneWork[] = "UMDoneWork";

// Place, stand, job and product name are fixed, so two transactions differ only in the arguments
// given here. Since the name is the same for every product, expected messages read "Gran, 2/1"
// even for "prod-9" or "prod-1b".
vm::PBInventoryTransaction Transaction(std::string product, int64_t quantity,
                                       std::string plant_type = "GR",
                                       vm::PBTransactionTypeEnum type = vm::WITHDRAW) {
  vm::PBInventoryTransaction transaction;
  transaction.set_inventoryplaceglobalid("place-1");
  transaction.set_inventoryproductglobalid(std::move(product));
  transaction.set_planttypeidentifier(std::move(plant_type));
  transaction.set_geomglobalid(kStandId);
  transaction.set_parentglobalid(kJobId);
  transaction.set_quantity(quantity);
  transaction.set_transactiontype(type);
  transaction.set_productnamedebugonly("Gran, 2/1");
  return transaction;
}

// Renders the queue as "product=quantity" in queue order, so that one ElementsAre checks content,
// order and the absence of further entries.
std::vector<std::string> Products(const appstate::TransactionQueue& queue) {
  std::vector<std::string> queued;
  for (const auto& transaction : queue.Queued()) {
    queued.push_back(
        Sprintf("%v=%v", transaction.inventoryproductglobalid(), transaction.quantity()));
  }
  return queued;
}

TEST(TransactionQueue, OneJobPlaceAndTypeOnePerProduct) {
  appstate::TransactionQueue queue;
  queue.EnqueueTransaction(Transaction("a", 5));
  queue.EnqueueTransaction(Transaction("b", 2));
  // Queueing product "a" again replaces its 5 by 3 and moves it behind "b". The sum is therefore 2
  // + 3 = 5, not 5 + 2 + 3 = 10.
  queue.EnqueueTransaction(Transaction("a", 3));
  EXPECT_THAT(Products(queue), ElementsAre("b=2", "a=3"));
  EXPECT_EQ(queue.GetQuantityEnqueued(), 5);
  EXPECT_EQ(queue.GetQuantityEnqueuedForProduct("a"), 3);
  EXPECT_EQ(queue.GetQuantityEnqueuedForPlantType("GR"), 5);
  // The queue tells upper from lower case in plant types, whereas PlantTypeLines::NumPlanned does
  // not.
  EXPECT_EQ(queue.GetQuantityEnqueuedForPlantType("gr"), 0);
  // Quantity zero takes the product's entry out of the queue instead of storing an empty one.
  queue.EnqueueTransaction(Transaction("a", 0));
  EXPECT_THAT(Products(queue), ElementsAre("b=2"));

  // Every pass first queues "b" and then a transaction that differs in plant type (the first pass)
  // or in place (the others). The queue never mixes the two: the newcomer drops what was there, so
  // only "c=1" is left.
  for (auto other : {Transaction("c", 1, "FU"), Transaction("c", 1), Transaction("c", 1)}) {
    queue.EnqueueTransaction(Transaction("b", 2));
    if (other.parentglobalid() == kJobId && other.planttypeidentifier() == "GR") {
      other.set_inventoryplaceglobalid(other.quantity() == 1 ? "place-2" : "");
    }
    queue.EnqueueTransaction(other);
    EXPECT_THAT(Products(queue), ElementsAre("c=1"));
  }
  vm::PBInventoryTransaction other_job = Transaction("d", 4);
  other_job.set_parentglobalid("job-2");
  queue.EnqueueTransaction(other_job);
  EXPECT_THAT(Products(queue), ElementsAre("d=4"));

  // A negative quantity queues nothing, just as zero does, but the change of job still removes
  // "d".
  queue.EnqueueTransaction(Transaction("e", -1));
  EXPECT_THAT(Products(queue), IsEmpty());  // Another job, and nothing to queue.
  queue.EnqueueTransaction(Transaction("a", 1));
  // The two products that are not queued go to the front in their given order, while the returning
  // "a=9" gives way to the "a=1" already there.
  queue.PutBack({Transaction("x", 7), Transaction("a", 9), Transaction("y", 8)});
  // What was queued since holds for its product.
  EXPECT_THAT(Products(queue), ElementsAre("x=7", "y=8", "a=1"));
  // ClearQueue hands back the transactions that it removed, which is what a caller needs in order
  // to save them or put them back.
  EXPECT_EQ(queue.ClearQueue().size(), 3);
  EXPECT_THAT(Products(queue), IsEmpty());
  // Nor does what is put back join another plant type's.
  queue.EnqueueTransaction(Transaction("f", 2, "FU"));
  queue.PutBack({Transaction("x", 7)});
  EXPECT_THAT(Products(queue), ElementsAre("f=2"));
  // These are of the queued plant type, so they are accepted and placed before "f".
  queue.PutBack({Transaction("g", 1, "FU"), Transaction("h", 3, "FU")});
  EXPECT_THAT(Products(queue), ElementsAre("g=1", "h=3", "f=2"));
  static_cast<void>(queue.ClearQueue());

  // The host may send any quantity: the sums stop at the largest number.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Adding these two would overflow a signed 64-bit integer, which is undefined behaviour in C++,
  // so the queue has to stop at the limit before it adds.
  queue.EnqueueTransaction(Transaction("a", kMax));
  queue.EnqueueTransaction(Transaction("b", kMax));
  EXPECT_EQ(queue.GetQuantityEnqueued(), kMax);
  EXPECT_EQ(queue.GetQuantityEnqueuedForPlantType("GR"), kMax);
}

TEST(PlantTypeLines, Queries) {
  // "s1" and "S1" differ only in case, so 10 + 5 = 15 for stand "s1" and type "gr" shows that both
  // stand and type are compared without regard to case.
  const PlantTypeLines lines = {{"GR", "Gran 2/1", 10, "s1"},
                                {"GR", "Gran 1/2", 5, "S1"},
                                {"FU", "Furu", 3, "s1"},
                                {"GR", "Gran 1/1", 1, "s2"}};
  EXPECT_THAT(lines.PlantTypeIds(), ElementsAre("FU", "GR"));
  EXPECT_EQ(lines.NumPlanned("s1", "gr"), 15);
  EXPECT_EQ(lines.NumPlanned("s2", "GR"), 1);
  std::vector<std::string> order;
  for (const auto& line : lines.AllLinesForPlantTypeID("GR")) {
    order.push_back(line.PlantTypeDescription);
  }
  // The descriptions give the numbers 11, 12 and 21, which is why this order is the reverse of the
  // one in the list above.
  EXPECT_THAT(order, ElementsAre("Gran 1/1", "Gran 1/2", "Gran 2/1"));
  // The description comes from the first line in list order, not from the line with the lowest
  // number.
  EXPECT_EQ(lines.PlantTypeDescription("GR"), "Gran 2/1");
  const fixture::LogCapture log;
  EXPECT_EQ(lines.PlantTypeDescription("XX"), "XX");
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unknown plant type id 'XX'"));
  EXPECT_EQ(DescriptionNumber("Gran 1/2"), 12);
  EXPECT_EQ(DescriptionNumber("Gran"), 0);
  // Forty nines do not fit in 64 bits; the number stops at the largest value instead of wrapping
  // around.
  EXPECT_EQ(DescriptionNumber(std::string(40, '9')), std::numeric_limits<int64_t>::max());
}

// Gives each test a fresh app with a current job, two places and two products in "place-1", with 4
// and 100 plants in stock. The expected stocks in the tests are counted from these two numbers.
// The app member is declared last but is still constructed before the constructor's body uses it.
class LoaderTest : public ::testing::Test {
 protected:
  LoaderTest() {
    app.AddJob();
    app.Open(kPlaces);
    app.Put(kPlaces, "place-1", {{"name", "Sentrallager"}});
    app.Put(kPlaces, "place-2", {{"name", "Skoglager"}});
    EXPECT_OK(
        app.Open(kProducts)->db().CreateAttributeIndexForFieldName("_inventoryPlaceGlobalId"));
    app.Put(kProducts, "prod-1",
            {{"_inventoryPlaceGlobalId", "place-1"}, {"productName", "Gran"}, {"numPlants", 4}});
    app.Put(kProducts, "prod-2",
            {{"_inventoryPlaceGlobalId", "place-1"}, {"productName", "Furu"}, {"numPlants", 100}});
    // These are the fields that the tests read back from a stored transaction. Only quantity is
    // declared as a number type here. The SaveTransaction tests further down open the same
    // collection with just two fields.
    std::vector<fixture::FieldSpec> fields = {{"_geomGlobalId"},
                                              {"_inventoryPlaceGlobalId"},
                                              {"_inventoryProductGlobalId"},
                                              {"_plantTypeIdentifier"},
                                              {"_userUuid"},
                                              {"_workTeamOrgNum"},
                                              {"bestand_str"},
                                              {"productName"},
                                              {"quantity", "Integer"},
                                              {"transactionType"},
                                              {"who"}};
    app.Open(kTransactions, fields);
  }

  // A product without a numeric stock gives -999, which cannot be mistaken for a real result here,
  // since zero and small negative stocks are possible.
  int64_t Stock(std::string_view product) {
    return static_cast<int64_t>(
        app.Stored(kProducts, product, "numPlants").Number().value_or(-999));
  }
  std::vector<model::InventoryTransactionCommon> Stored() {
    return AppLoader(app).LoadInventoryTransactions(kJobId).value();
  }
  // The argument is the number of inserts that still succeed: with 0 the first one fails, with 2
  // the third.
  void FailInsertsAfter(int stored) { app.FailInsertsAfter(kTransactions, stored); }

  fixture::App app{{.user = fixture::kContractor}};
};

TEST_F(LoaderTest, PlantTypeLinesOfTheDoneWork) {
  // The numbered fields hold up to four plant types per record, and the number links a description
  // to its identifier and quantity. Types 3 and 4 have no identifier field here.
  app.Open(kDoneWork, {{"_subCollection"},
                       {"plant_type_description_1"},
                       {"_plantTypeIdentifier_1"},
                       {"QuantityPlants1_Decimal1"},
                       {"plant_type_description_2"},
                       {"_plantTypeIdentifier_2"},
                       {"QuantityPlants2_Decimal1"},
                       {"plant_type_description_3"},
                       {"QuantityPlants3_Decimal1"},
                       {"plant_type_description_4"},
                       {"QuantityPlants4_Decimal1"}});
  // Done work is stored under the id of its stand, and that id comes back as the line's
  // GeomGlobalId. Only types 1 and 2 become lines: type 3 plans zero plants and type 4 has a
  // quantity that is not finite.
  app.Put(kDoneWork, kStandId,
          {{"_parentGlobalId", kJobId},
           {"plant_type_description_1", "Gran (Picea abies) 2/1"},
           {"_plantTypeIdentifier_1", "GR"},
           {"QuantityPlants1_Decimal1", "1499.5"},
           {"plant_type_description_2", "Gran (Picea abies) 1/1"},
           {"_plantTypeIdentifier_2", "GR"},
           {"QuantityPlants2_Decimal1", "10"},
           {"plant_type_description_3", "Furu"},
           {"QuantityPlants3_Decimal1", "0"},
           {"QuantityPlants4_Decimal1", "inf"}});
  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(const PlantTypeLines lines, AppLoader(app).LoadPlantTypeLines(kJobId));
  ASSERT_EQ(lines.size(), 2);
  // Stored second but listed first, because 1/1 gives 11 and 2/1 gives 21.
  EXPECT_EQ(lines[0].PlantTypeDescription, "Gran (Picea abies) 1/1");
  // The stored "1499.5" is rounded to a whole plant, so the sum for the stand is 1500 + 10 = 1510.
  EXPECT_EQ(lines[1].NumOrdered, 1500);
  EXPECT_EQ(lines[1].GeomGlobalId, kStandId);
  EXPECT_EQ(lines.NumPlanned(kStandId, "GR"), 1510);

  // The done work of a stand that was deleted from the job stays behind, and plans nothing; one
  // that does not say which measure it is of is kept.
  const ValueMap planned = {{"_parentGlobalId", kJobId},
                            {"plant_type_description_1", "Furu (Pinus sylvestris) 1/1"},
                            {"_plantTypeIdentifier_1", "FU"},
                            {"QuantityPlants1_Decimal1", "300"}};
  // The two variants differ only in _subCollection. With it the record says that it belongs to a
  // stand and is checked against the job's stands; without it there is nothing to check against.
  ValueMap of_stand = planned;
  of_stand.emplace("_subCollection", fixture::kStands);
  app.Put(fixture::kStands, "stand-2", {{"_parentGlobalId", kJobId}});
  app.Put(kDoneWork, "stand-2", of_stand);
  app.Put(kDoneWork, "stand-gone", of_stand);
  app.Put(kDoneWork, "stand-unknown", planned);
  ASSERT_OK_AND_ASSIGN(const PlantTypeLines with_gone, AppLoader(app).LoadPlantTypeLines(kJobId));
  EXPECT_EQ(with_gone.NumPlanned("stand-2", "FU"), 300);
  EXPECT_EQ(with_gone.NumPlanned("stand-gone", "FU"), 0);
  EXPECT_EQ(with_gone.NumPlanned("stand-unknown", "FU"), 300);
  // Two lines from the first stand, one from "stand-2" and one from "stand-unknown".
  EXPECT_EQ(with_gone.size(), 4);

  // The job id passed in is not enough: without a current job the loader fails even for a job
  // whose lines it has just loaded.
  app.env().currentJob.Clear();
  EXPECT_THAT(AppLoader(app).LoadPlantTypeLines(kJobId), FailsWith("current order not set"));
  EXPECT_THAT(AppLoader(app).LoadInventoryPlaces(), FailsWith("current order not set"));
}

TEST_F(LoaderTest, ConfirmStoresEachTransactionThenItsStock) {
  AppLoader loader(app);
  // Saving an empty queue is an error, not a success that does nothing.
  EXPECT_THAT(loader.SaveTransactions(), FailsWith("empty transaction queue"));
  loader.EnqueueTransaction(Transaction("prod-1", 10));
  loader.EnqueueTransaction(Transaction("prod-2", 30));
  ASSERT_OK(loader.SaveTransactions());
  EXPECT_THAT(app.env().transactionQueue.Queued(), IsEmpty());
  // The stock may go below zero: 4 - 10 = -6. A withdrawal larger than the stock is stored like
  // any other.
  EXPECT_EQ(Stock("prod-1"), -6);
  EXPECT_EQ(Stock("prod-2"), 70);

  // Saves directly without the queue. The quantity stays positive for a return, and the type
  // decides that it is added: 70 + 5 = 75.
  ASSERT_OK(savePBInventoryTransaction(app, Transaction("prod-2", 5, "GR", vm::RETURN)));
  EXPECT_EQ(Stock("prod-2"), 75);
  {
    const fixture::LogCapture log;
    // No such product exists, so there is no stock to change, yet the save succeeds and the
    // transaction is kept. It is one of the four records counted below.
    ASSERT_OK(savePBInventoryTransaction(app, Transaction("prod-9", 5)));
    EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to mantain inventory product Gran, 2/1: "
                                      "unknown product 'prod-9'"));
  }

  const auto stored = Stored();
  ASSERT_EQ(stored.size(), 4);
  const auto returned = std::ranges::find(stored, 5, &model::InventoryTransactionCommon::QUANTITY);
  EXPECT_EQ(returned->TRANSACTIONTYPE, "Tilbakeføring");
  // The helper sets job, stand and place. The organisation number, name, creator, user and record
  // id are not set by it, so they must have been filled in by the save.
  for (const auto& record : stored) {
    EXPECT_EQ(record.P_PARENTGLOBALID, kJobId);
    EXPECT_EQ(record.P_GEOMGLOBALID, kStandId);
    EXPECT_EQ(record.P_INVENTORYPLACEGLOBALID, "place-1");
    EXPECT_EQ(record.P_WORKTEAMORGNUM, fixture::kContractorOrgNum);
    EXPECT_EQ(record.WHO, "Ola Askdal");
    EXPECT_EQ(record.P_TYPE, "InventoryTransaction");
    EXPECT_EQ(record.P_CREATEDBY, app.env().login()->ClientID);
    EXPECT_EQ(record.P_GLOBALID.size(), 36);
    EXPECT_FALSE(record.P_USERUUID.empty());
  }

  // They reach the sync server.
  ASSERT_OK(app.snapshot().GetSyncDb(kTransactions).value()->TriggerSync({}));
  EXPECT_EQ(app.servers().sync().Rows(kTransactions).size(), 4);
}

TEST_F(LoaderTest, AFailedSaveKeepsWhatWasNotStoredQueued) {
  AppLoader loader(app);
  // The queue keeps one entry per product, so four entries need four different ids. The last two
  // match no product, which does not matter, because the third insert fails before any stock is
  // touched.
  for (const char* product : {"prod-1", "prod-2", "prod-1b", "prod-2b"}) {
    loader.EnqueueTransaction(Transaction(product, 1));
  }
  FailInsertsAfter(2);
  const fixture::LogCapture log;
  // The caller gets a message with the product's name and quantity, while the cause goes to the
  // log.
  EXPECT_THAT(loader.SaveTransactions(), FailsWith("unable to save transaction Gran, 2/1 (1)"));
  EXPECT_THAT(log.Text(), HasSubstr("disk full"));
  EXPECT_EQ(Stored().size(), 2);
  EXPECT_EQ(Stock("prod-1"), 3);
  EXPECT_EQ(Stock("prod-2"), 99);
  // The transaction that failed is queued again together with the one that was never tried. The
  // two stored ones are not, so a second attempt cannot withdraw them twice.
  EXPECT_THAT(Products(app.env().transactionQueue), ElementsAre("prod-1b=1", "prod-2b=1"));
}

// The transaction collection need not have a field for every attribute of the record.
TEST(SaveTransaction, IntoACollectionWithoutSomeOfItsAttributes) {
  fixture::App app{{.user = fixture::kContractor}};
  app.AddJob();
  EXPECT_OK(app.Open(kProducts)->db().CreateAttributeIndexForFieldName("_inventoryPlaceGlobalId"));
  app.Put(kProducts, "prod-1", {{"_inventoryPlaceGlobalId", "place-1"}, {"numPlants", 4}});
  app.Open(kTransactions, {{"_inventoryProductGlobalId"}, {"quantity", "Integer"}});

  ASSERT_OK(savePBInventoryTransaction(app, Transaction("prod-1", 3)));
  ASSERT_OK_AND_ASSIGN(const auto stored, AppLoader(app).LoadInventoryTransactions(kJobId));
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].QUANTITY, 3);
  EXPECT_EQ(stored[0].P_INVENTORYPRODUCTGLOBALID, "prod-1");
  EXPECT_EQ(app.Stored(kProducts, "prod-1", "numPlants").Number(), 1);
}

// The log's sink may be the host's, which may call back in: nothing is written to it while the
// stock is held, not even the note of a long wait for the products' file.
TEST(SaveTransaction, LogsNothingWhileItHoldsTheStock) {
  struct Probe : log::Sink {
    explicit Probe(std::mutex& stock) : stock(stock) {}
    // Looks only at the note of a long wait. The lock is tried from a separate thread, because
    // calling try_lock on a std::mutex that the same thread already holds is undefined behaviour.
    // The join keeps the logging thread here until the answer is known, so the result describes
    // the moment of the write.
    void Write(log::Level, std::string_view message) override {
      if (!message.contains("waited")) return;
      ++waits;
      std::thread([this] {
        if (stock.try_lock()) {
          stock.unlock();
        } else {
          ++under_lock;
        }
      }).join();
    }
    std::mutex& stock;
    std::atomic<int> waits = 0;
    std::atomic<int> under_lock = 0;
  };
  fixture::App app{{.user = fixture::kContractor}};
  app.AddJob();
  app.Open(kTransactions, {{"_inventoryProductGlobalId"}, {"quantity", "Integer"}});
  const auto products = app.Open(kProducts);
  EXPECT_OK(products->db().CreateAttributeIndexForFieldName("_inventoryPlaceGlobalId"));
  app.Put(kProducts, "prod-1", {{"_inventoryPlaceGlobalId", "place-1"}, {"numPlants", 4}});

  std::mutex& stock = app.env().inventoryStockLock;
  const auto probe = std::make_shared<Probe>(stock);
  const auto previous = log::SetSink(probe);
  // Another write holds the products' file until the save holds the stock and waits for it.
  std::atomic<bool> holding = false;
  std::atomic<bool> returned = false;  // Should the save fail before it reaches the stock.
  std::thread other([&] {
    EXPECT_OK(products->db().Transact("hold", [&](store::Writer&) -> Status {
      holding = true;
      // Taking the lock succeeds as long as the save has not got it. The first failure means that
      // the save now holds the stock, and the loop ends with the products' file still held here.
      while (!returned && stock.try_lock()) {
        stock.unlock();
        std::this_thread::yield();
      }
      // The pause gives the save time to reach the file and start waiting. Moving the app's clock
      // by a second then makes that wait a long one without the test taking that long.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      app.clock().Advance(std::chrono::seconds(1));
      return {};
    }));
  });
  while (!holding) std::this_thread::yield();
  const Status saved = savePBInventoryTransaction(app, Transaction("prod-1", 3));
  returned = true;
  other.join();
  log::SetSink(previous);
  EXPECT_OK(saved);
  EXPECT_EQ(app.Stored(kProducts, "prod-1", "numPlants").Number(), 1);
  // Without a wait the probe would have checked nothing, and the zero below would prove nothing.
  EXPECT_GT(probe->waits, 0);
  EXPECT_EQ(probe->under_lock, 0);
}

TEST_F(LoaderTest, AFailedInsertLeavesTheStock) {
  FailInsertsAfter(0);
  // The direct call returns the store's own error, whereas SaveTransactions wraps it in a message
  // of its own.
  EXPECT_THAT(savePBInventoryTransaction(app, Transaction("prod-1", 3)), FailsWith("disk full"));
  EXPECT_EQ(Stock("prod-1"), 4);
}

TEST_F(LoaderTest, TwoSavesAtOnceLoseNoChange) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Each of the eight threads withdraws one plant, so 100 - 8 = 92 must remain. If two of them
    // read the same stock before writing, one change would be lost and the result would be higher.
    threads.emplace_back(
        [&] { EXPECT_OK(savePBInventoryTransaction(app, Transaction("prod-2", 1))); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Stock("prod-2"), 92);
}

TEST_F(LoaderTest, ThePlaceForAJob) {
  AppLoader loader(app);
  // The first place, when nothing is chosen or planned.
  EXPECT_EQ(loader.LoadInventoryPlace(kJobId).value(), "place-1");

  // The planner's, unless it is gone.
  app.Put(fixture::kJobs, kJobId, {{"_defaultInventoryPlaceGlobalId", "place-2"}});
  EXPECT_EQ(loader.LoadInventoryPlace(kJobId).value(), "place-2");
  app.Put(fixture::kJobs, kJobId, {{"_defaultInventoryPlaceGlobalId", "deleted"}});
  {
    const fixture::LogCapture log;
    EXPECT_EQ(loader.LoadInventoryPlace(kJobId).value(), "place-1");
    EXPECT_THAT(log.Text(), HasSubstr("WARN Planner´s inventory place 'deleted' no longer exists"));
  }

  // The user's choice over the planner's, unless it is gone.
  app.Put(fixture::kJobs, kJobId, {{"_defaultInventoryPlaceGlobalId", "place-1"}});
  ASSERT_OK(loader.SetLatestInventoryPlaceForCurrentJob("place-2"));
  EXPECT_EQ(loader.LoadInventoryPlace(kJobId).value(), "place-2");
  // The choice is stored without a check that the place exists; it is passed over when the place
  // is looked up.
  ASSERT_OK(loader.SetLatestInventoryPlaceForCurrentJob("deleted"));
  EXPECT_EQ(loader.LoadInventoryPlace(kJobId).value(), "place-1");

  app.servers().sync().Delete(kPlaces, "place-1");
  app.servers().sync().Delete(kPlaces, "place-2");
  // The deletions were made on the server and reach the app's collection only with this sync. With
  // no places left the call fails instead of returning an empty optional.
  ASSERT_OK(app.snapshot().GetSyncDb(kPlaces).value()->TriggerSync({}));
  EXPECT_THAT(loader.LoadInventoryPlace(kJobId), FailsWith("no inventory places found"));
}

TEST_F(LoaderTest, LogoutEmptiesTheQueue) {
  // A temporary loader is enough, since the queue belongs to the environment and outlives it.
  AppLoader(app).EnqueueTransaction(Transaction("prod-1", 1));
  app.env().clearLoggedInRuntimeState();
  EXPECT_THAT(app.env().transactionQueue.Queued(), IsEmpty());
}

}  // namespace
}  // namespace ovra::inventory
