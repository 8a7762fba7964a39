// Local edits made while the controller changes the same databases all reach the server.

#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "rireroro/controller/controller_test.h"

namespace ovra::controller {
namespace {

using ::testing::Contains;
using ::testing::Key;

// Sets up a collection filtered by order id, one by service order and one of supply points, with
// an order on the trade side for each of two service orders. The tests then edit rows while orders
// are added, reloaded and removed.
class EditsTest : public OrdersTest {
 protected:
  EditsTest() : OrdersTest({"ABPlain", "ABWorkReport"}) {
    // Supply points need other fields than OrderLayer has, and a point geometry, so their layer is
    // set here and not through the base class.
    featurelayer::FeatureLayerInfo points =
        fixture::LayerWith({{"_orderId"}, {"_headId"}, {"name"}, {"_type"}, {"_groupId"}});
    points.GeometryType = "esriGeometryPoint";
    sync_.SetLayer("ABSupplyPoints", points);
    Configure(R"({"sync": {"collections": [
      {"name": "ABPlain", "indexFields": ["_orderId"]},
      {"name": "ABWorkReport", "indexFields": ["_serviceOrderId", "_orderId"],
       "syncFilter": {"useServiceOrderId": true}},
      {"name": "ABSupplyPoints", "appFeature": "SupplyPoints", "indexFields": ["_orderId"]}]}})");
    PutOrder("co-1", "so-1");
    PutOrder("co-2", "so-2");
    // The server starts with p-0 to p-3 and w-0 to w-3. The editor below picks numbers up to 5, so
    // its edits both change these rows and create new ones.
    for (int i = 0; i < 4; ++i) {
      sync_.Put("ABPlain", Sprintf("p-%d", i), {{"_orderId", "co-1"}});
      sync_.Put("ABWorkReport", Sprintf("w-%d", i), {{"_serviceOrderId", "so-1"}});
    }
  }

  // Retried while lost answers keep the first sync or the local changes from being confirmed.
  static Status Retried(const std::function<Status()>& step) {
    // At most 21 calls are made, the first and 20 repeats. The last status is returned, so a step
    // that keeps failing still fails the test.
    Status done = step();
    for (int attempt = 0; !done && attempt < 20; ++attempt) done = step();
    return done;
  }
  Status Add(std::string_view order_id) {
    return Retried(
        [&] { return controller_->AddOrder(kOrg, order_id, registry_.shared(), std::nullopt); });
  }
  // Local changes that could not be sent are the expected reason for a refusal here. Another error
  // gets a prefix that makes it stand out if it is still the result after the last attempt.
  Status Remove(std::string_view order_id) {
    return Retried([&]() -> Status {
      const Status removed = controller_->RemoveOrder(kOrg, order_id, registry_.shared());
      if (!removed && !removed.error().Is(kLocalChangesNotSent)) {
        return Errorf("not a failed sync: %w", removed.error());
      }
      return removed;
    });
  }
};

TEST_F(EditsTest, EditsMadeWhileOrdersComeAndGoAllReachTheServer) {
  ASSERT_OK(controller_->AddOrder(kOrg, "co-1", registry_.shared(), std::nullopt));
  // Stored under the inner id h-co-1, which is also what ReloadRetroFeatures is given further
  // down. Its two positions, sp-a and sp-b, are the row ids looked for at the end.
  ASSERT_OK(vsys_->CreateSupplyPoint(
      "h-co-1", {.Name = "Veien",
                 .PickupPoint = {.GeoPositionID = "sp-a", .Latitude = 60.1, .Longitude = 10.2},
                 .TurningPoint = {.GeoPositionID = "sp-b", .Latitude = 60.2, .Longitude = 10.3}}));

  // Written by the editor alone and read here only after join, so it needs no lock; the stop flag
  // is shared while both threads run and is atomic for that reason.
  std::map<std::pair<std::string, std::string>, std::string> last;
  std::atomic<bool> stop = false;
  std::thread editor([&] {
    // A fixed seed repeats the same choice of rows on each run, though how the threads interleave
    // still varies.
    std::mt19937 random(20260301);
    for (int n = 0; !stop; ++n) {
      const bool plain = random() % 2 == 0;
      const std::string collection = plain ? "ABPlain" : "ABWorkReport";
      const std::string id = Sprintf("%v-%d", plain ? "p" : "w", static_cast<int>(random() % 6));
      const std::string note = Sprintf("v%d", n);
      // Each save carries both the order id and the service-order id, so the row fits the filter
      // of either collection.
      registry_.Save(collection, id,
                     {{"_orderId", "co-1"}, {"_serviceOrderId", "so-1"}, {"note", note}});
      // Keeps only the newest note of a row. The counter makes every note different, so an older
      // edit left on the server cannot pass for the last one.
      last[{collection, id}] = note;
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 4));
    }
  });

  const auto lose_answers = [&] {
    // Put in place again before each step, so that each meets lost answers of its own while edits
    // are still coming in.
    sync_.server().Inject(standin::Fault::LoseAnswer().On("POST /sync").Times(2));
    sync_.server().Inject(standin::Fault::LoseAnswer().On("POST /sync/batch").Once());
  };
  lose_answers();
  EXPECT_OK(Add("co-2"));
  lose_answers();
  controller_->MigrateWorkReportSyncFilter(registry_.shared());
  lose_answers();
  EXPECT_OK(
      controller_->ReloadRetroFeatures(kOrg, "co-1", "h-co-1", registry_.shared(), std::nullopt));
  // The result is not checked, since a lost answer may fail this sync; what stays pending is sent
  // by the loop at the end.
  registry_->Sync({});
  lose_answers();
  EXPECT_OK(Remove("co-2"));
  lose_answers();
  EXPECT_OK(Remove("co-1"));
  // Comes after the last removal, so edits also overlap with co-1 being taken away. The join must
  // precede any read of the recorded notes.
  stop = true;
  editor.join();

  // Faults not yet used up would disturb the final syncs. With them gone, up to 10 passes run,
  // ending early once no collection has local changes left to send.
  sync_.server().ClearFaults();
  for (int pass = 0; pass < 10 && !registry_->PendingLocalChangeCollections().value().empty();
       ++pass) {
    registry_->Sync({});
  }
  // Without a single edit the loop below would check nothing and still pass.
  ASSERT_FALSE(last.empty());
  for (const auto& [where, note] : last) {
    EXPECT_EQ(sync_.Attribute(where.first, where.second, "note"), Value(note)) << where.second;
  }
  EXPECT_THAT(sync_.Rows("ABSupplyPoints"), Contains(Key("sp-a")));
  EXPECT_THAT(sync_.Rows("ABSupplyPoints"), Contains(Key("sp-b")));
  // The row's name is expected to be empty, not the "Veien" given when the supply point was
  // created.
  EXPECT_EQ(sync_.Attribute("ABSupplyPoints", "sp-a", "name"), Value(""));
  EXPECT_TRUE(controller_->GetOrders().value().empty());
}

}  // namespace
}  // namespace ovra::controller
