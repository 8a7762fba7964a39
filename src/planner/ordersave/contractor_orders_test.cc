/*
 * Checks mergeServerContractorOrders against an in-memory trade client. Each test puts the
 * server's orders into the client, merges a stored list for head h-1 and compares id and volume,
 * where the volume tells which side's version was kept.
 */
#include "planner/ordersave/contractor_orders.h"

#include "base/error/kinds.h"
#include "testing/check/check.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::ordersave {
namespace {

using rireroro::SDContractorOrder;
using ::testing::ElementsAre;

// `head` goes into the inner Order.OrderID, which ties the order to its purchase head; the outer
// OrderID is the contractor order's own id.
SDContractorOrder Co(std::optional<std::string> id, int64_t volume, std::string head = "h-1") {
  SDContractorOrder order;
  order.OrderID = std::move(id);
  order.Order.OrderID = std::move(head);
  order.Volum = volume;
  return order;
}

// A missing id shows as "-", which keeps it apart from a blank one.
std::vector<std::string> Shown(const rireroro::SDContractorOrders& orders) {
  std::vector<std::string> shown;
  for (const SDContractorOrder& order : orders) {
    shown.push_back(Sprintf("%v:%d", order.OrderID.value_or("-"), order.Volum));
  }
  return shown;
}

TEST(MergeContractorOrders, TheTradeSystemsVersionWinsAndItsNewOnesFollow) {
  fixture::PlannerApp app;
  const auto client = std::make_shared<standin::InMemoryPlannerClient>();
  app.Update([&](planner::PlannerState& state) { state.sdClient = client; });
  client->PutContractorOrder(Co("co-1", 10));
  client->PutContractorOrder(Co("co-3", 30));
  client->PutContractorOrder(Co(std::nullopt, 40));
  client->PutContractorOrder(Co("co-9", 90, "h-2"));  // Another head's.
  const rireroro::SDContractorOrders stored = {Co("co-2", 2), Co("co-1", 1), Co(std::nullopt, 5)};

  // co-2 is gone from the server and drops out, co-1 takes the server's volume 10 in its stored
  // place, and the server's remaining orders follow. Both orders without an id stay, as nothing
  // can pair them.
  EXPECT_THAT(Shown(mergeServerContractorOrders(app.env(), app.state(), "h-1", stored)),
              ElementsAre("co-1:10", "-:5", "-:40", "co-3:30"));

  // Without an answer the stored list stays as it is.
  for (const Error& error : {NewEmptyResult("none"), Errorf("unexpected status code 503")}) {
    // Both kinds of error must give the same list; they differ only in whether the merge logs an
    // error.
    client->Fail("GetContractorOrdersForHeadID", error);
    EXPECT_EQ(Shown(mergeServerContractorOrders(app.env(), app.state(), "h-1", stored)),
              Shown(stored));
  }
}

// The trade system never gives a blank id, nor its all-zero placeholder: an order that carries one
// has not been saved there yet and stays, as one without an id does.
TEST(MergeContractorOrders, KeepsAnOrderWhoseIdTheTradeSystemNeverGave) {
  fixture::PlannerApp app;
  const auto client = std::make_shared<standin::InMemoryPlannerClient>();
  app.Update([&](planner::PlannerState& state) { state.sdClient = client; });
  client->PutContractorOrder(Co("co-1", 10));
  const rireroro::SDContractorOrders stored = {
      Co("", 5), Co(" ", 6), Co("00000000-0000-0000-0000-000000000000", 7), Co("co-1", 1)};

  EXPECT_THAT(Shown(mergeServerContractorOrders(app.env(), app.state(), "h-1", stored)),
              ElementsAre(":5", " :6", "00000000-0000-0000-0000-000000000000:7", "co-1:10"));
}

}  // namespace
}  // namespace ovra::ordersave
