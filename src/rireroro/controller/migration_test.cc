#include "base/cache/values.h"
#include "rireroro/controller/controller_test.h"
#include "schema/wire/wire.h"
#include "sync/client/stored_state.h"
#include "sync/messages/filters.h"

namespace ovra::controller {
namespace {

using ::testing::ElementsAre;

// Holds one listed order, co-1 of service order so-1, and two databases filtered by its order id;
// only ABWorkReport is set to use the service order.
class MigrationTest : public OrdersTest {
 protected:
  MigrationTest() : OrdersTest({"ABWorkReport", "ABPlain"}) {
    Configure(R"({"sync": {"collections": [
      {"name": "ABPlain", "indexFields": ["_orderId"]},
      {"name": "ABWorkReport", "indexFields": ["_serviceOrderId", "_orderId"],
       "syncFilter": {"useServiceOrderId": true}}]}})");
    PutOrder("co-1", "so-1");
    // The work report of another contractor order of the same service order.
    sync_.Put("ABWorkReport", "w-own", {{"_orderId", "co-1"}, {"_serviceOrderId", "so-1"}});
    // Its order id is co-2, so the old filter leaves it out; it can arrive only once the filter
    // asks for so-1.
    sync_.Put("ABWorkReport", "w-other", {{"_orderId", "co-2"}, {"_serviceOrderId", "so-1"}});
    // A database of the time before work reports went by service order.
    registry_.Add("ABWorkReport",
                  syncmessages::FilterOf(syncmessages::StringFilter("_orderId", "co-1")));
    // Starts with the same filter as the work reports but lacks useServiceOrderId, so any change
    // to it would mean the migration reached too far.
    registry_.Add("ABPlain",
                  syncmessages::FilterOf(syncmessages::StringFilter("_orderId", "co-1")));
    // The migration goes by the order list, so the order is written there directly, without the
    // rest of AddOrder.
    controller_->updatePersistedOrderList("co-1", kOrg, ListChange::kAdd).value();
  }

  // Writes under the filter's key in the database itself, beneath the calls that take a filter
  // message, so that bytes which are no valid filter can be stored too.
  void StoreFilterBytes(std::string_view bytes) {
    registry_->GetSyncDb("ABWorkReport")
        .value()
        ->db()
        .InsertValueForKey(syncclient::kFilterKey, bytes)
        .value();
  }
  static std::string Encoded(const pb::PBAttributeQueryFilter& alternative) {
    return wire::Encode(syncmessages::FilterOf(alternative)).value();
  }

  // An empty optional means the marker was never set, which differs from a set marker with another
  // value.
  std::optional<int64_t> Marker() const {
    return cache::IntFromCache(*proxy_.server(), kWorkReportMigrationKey).value();
  }
};

TEST_F(MigrationTest, RunsOnceAndBringsTheOlderWorkReports) {
  // Shows that w-other is missing beforehand, so its presence later is due to the migration.
  ASSERT_THAT(LocalIds("ABWorkReport"), ElementsAre("w-own"));
  controller_->MigrateWorkReportSyncFilter(registry_.shared());
  EXPECT_THAT(Stored("ABWorkReport"), ElementsAre("_serviceOrderId=so-1"));
  EXPECT_THAT(LocalIds("ABWorkReport"), ElementsAre("w-other", "w-own"));
  EXPECT_THAT(Stored("ABPlain"), ElementsAre("_orderId=co-1"));  // Not a work-report collection.
  EXPECT_EQ(Marker(), 1);

  // Never again, whatever the filters hold now.
  registry_->GetSyncDb("ABWorkReport").value()->AddSyncStringFilter("_orderId", "co-1").value();
  // The order id was just put back by hand. A second run that did any work would remove it again,
  // so finding it afterwards proves that the marker ended the run early.
  controller_->MigrateWorkReportSyncFilter(registry_.shared());
  EXPECT_THAT(Stored("ABWorkReport"), ElementsAre("_serviceOrderId=so-1", "_orderId=co-1"));
}

TEST_F(MigrationTest, AFailureLeavesTheMarkerUnsetForTheNextStart) {
  // Each case breaks a different step: finding the service-order id, or pulling the rows for the
  // new alternative. Both come before the removal, so the old filter must still be whole.
  const struct {
    std::string name;
    std::function<void()> fail, mend;
  } cases[] = {
      {"lookup", [&] { trade_.server().http().SetDown(true); },
       [&] { trade_.server().http().SetDown(false); }},
      {"pull", [&] { sync_.FailExchanges("ABWorkReport", 503); },
       [&] { sync_.FailExchanges("ABWorkReport", std::nullopt); }},
  };
  for (const auto& c : cases) {
    c.fail();
    controller_->MigrateWorkReportSyncFilter(registry_.shared());
    EXPECT_THAT(Stored("ABWorkReport"), ElementsAre("_orderId=co-1")) << c.name;
    EXPECT_EQ(Marker(), std::nullopt) << c.name;
    c.mend();
  }
  // Without databases the run returns before it even reads the marker.
  controller_->MigrateWorkReportSyncFilter(nullptr);
  EXPECT_EQ(Marker(), std::nullopt);
  // With both causes mended, the same databases migrate in full, so the failed runs left nothing
  // that blocks a later one.
  controller_->MigrateWorkReportSyncFilter(registry_.shared());
  EXPECT_EQ(Marker(), 1);
}

TEST_F(MigrationTest, AStoredFilterThatCannotBeReadIsNotCountedAsMigrated) {
  // Kept so that the readable filter can be put back after the broken bytes.
  const std::string stored = Encoded(syncmessages::StringFilter("_orderId", "co-1"));
  StoreFilterBytes("\xff\xff\xff");
  controller_->MigrateWorkReportSyncFilter(registry_.shared());
  // The order id may still be in the filter that could not be read, so setting the marker here
  // would leave it there for good.
  EXPECT_EQ(Marker(), std::nullopt);

  StoreFilterBytes(stored);
  controller_->MigrateWorkReportSyncFilter(registry_.shared());
  EXPECT_THAT(Stored("ABWorkReport"), ElementsAre("_serviceOrderId=so-1"));
  EXPECT_EQ(Marker(), 1);
}

TEST_F(MigrationTest, WithoutListedOrdersTheMarkerStaysUnset) {
  // The filter still names co-1, but with an empty list there is no order to look up, so neither
  // the filter nor the marker may change.
  controller_->updatePersistedOrderList("co-1", kOrg, ListChange::kRemove).value();
  controller_->MigrateWorkReportSyncFilter(registry_.shared());
  EXPECT_EQ(Marker(), std::nullopt);
  EXPECT_THAT(Stored("ABWorkReport"), ElementsAre("_orderId=co-1"));
}

}  // namespace
}  // namespace ovra::controller
