/*
 * Checks that the filled table has no empty entry and that its entries lead to the real modules.
 * Most cases use an app without the data a screen needs and recognise the module by the error it
 * answers. The inventory case follows one transaction through several entries and looks at the
 * queue in between.
 */
#include "devadav/core/screen_entries.h"

#include <gmock/gmock.h>

#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::appcore {
namespace {

using ::testing::Not;

TEST(ScreenEntries, TheInventoryStepsReachTheEnvironmentsQueue) {
  fixture::App app;
  app.AddJob();
  const rendering::ScreenTable table = FilledScreenTable();
  vm::PBInventoryTransaction transaction;
  transaction.set_inventoryproductglobalid("prod-1");
  transaction.set_quantity(3);
  ASSERT_OK(table.EnqueueTransaction(app, transaction));
  // The quantity is read from the environment and not through the table, which shows that the
  // entry's short-lived loader wrote to the shared queue.
  EXPECT_EQ(app.env().transactionQueue.GetQuantityEnqueuedForProduct("prod-1"), 3);
  // No store of that company: the transaction stays queued.
  EXPECT_THAT(table.SaveTransactions(app), FailsWith("unable to save transaction"));
  EXPECT_EQ(app.env().transactionQueue.GetQuantityEnqueued(), 3);
  ASSERT_OK(table.SetLatestInventoryPlaceForCurrentJob(app, "place-1"));
  // The step may fail for lack of a store. Any outcome except "not available" is accepted, as the
  // point is that the entry was reached.
  EXPECT_THAT(table.savePBInventoryTransaction(app, transaction), Not(FailsWith("not available")));
}

TEST(ScreenEntries, NoneIsLeftEmpty) { EXPECT_EQ(FilledScreenTable().FirstEmpty(), std::nullopt); }

TEST(ScreenEntries, TheJobsListIsReached) {
  fixture::App app;
  // The empty route is refused by the jobs list itself, so this message proves that the call
  // arrived there.
  EXPECT_THAT(FilledScreenTable().jobsListViewModel(app, {}, ""),
              FailsWith("route missing view model"));
}

TEST(ScreenEntries, TheMapScreenAndItsOfflinePreparationAreReached) {
  fixture::App app;
  EXPECT_THAT(FilledScreenTable().MapViewModelJSON(app, {}).Failure,
              ::testing::StartsWith("Navigasjonsfeil. "));
  // A collection name of one letter has no company prefix, and the offline preparation is what
  // says so.
  EXPECT_THAT(FilledScreenTable().prepOffline(app, "U", "", ""),
              FailsWith("missing company prefix"));
}

}  // namespace
}  // namespace ovra::appcore
