/*
 * Checks the in-memory client through its public calls: each test makes its own client, puts data
 * in or creates it, and reads it back. The steps build on one another, since call and login counts
 * run on through a test.
 */
#include "testing/planner_client/planner_client.h"

#include <gtest/gtest.h>

#include "base/value/json.h"
#include "testing/check/check.h"

namespace ovra::standin {
namespace {

TEST(InMemoryPlannerClientTest, AnswersWhatItHoldsAndFailsOnDemand) {
  InMemoryPlannerClient client;
  rireroro::SDContractorOrder order;
  order.OrderID = "c1";
  order.Order.OrderID = "h1";
  client.PutContractorOrder(order);
  order.OrderID = "c2";
  order.Order.OrderID = "h2";
  client.PutContractorOrder(order);

  // Two orders lie under different heads, so a size of one shows the filter by head id. The JSON
  // body must carry the same order as the parsed list.
  ASSERT_OK_AND_ASSIGN(auto orders, client.GetContractorOrdersForHeadID("h1", std::nullopt));
  ASSERT_EQ(orders.orders.size(), 1U);
  EXPECT_EQ(orders.orders[0].OrderID, "c1");
  ASSERT_OK_AND_ASSIGN(auto parsed, ParseJson<rireroro::SDContractorOrders>(orders.body));
  EXPECT_EQ(parsed.at(0).OrderID, "c1");
  EXPECT_FALSE(client.GetContractorOrderWithHead("c9", std::nullopt).has_value());

  client.Fail("GetContractorOrderWithHead", Errorf("trade system down"));
  EXPECT_THAT(client.GetContractorOrderWithHead("c1", std::nullopt),
              FailsWith("trade system down"));
  client.Fail("GetContractorOrderWithHead", std::nullopt);
  ASSERT_OK(client.GetContractorOrderWithHead("c1", std::nullopt));
  // The unknown c9, the forced failure and the success after clearing make three: failed calls
  // count too.
  EXPECT_EQ(client.Calls("GetContractorOrderWithHead"), 3);
}

TEST(InMemoryPlannerClientTest, SupplyPointsAndTokens) {
  InMemoryPlannerClient client;
  rireroro::SDRetroSupplyPoint point{.Name = "Velteplass"};
  ASSERT_OK_AND_ASSIGN(auto created, client.CreateSupplyPoint("h1", point));
  EXPECT_EQ(created.HeadID, "h1");
  EXPECT_FALSE(created.GroupID.empty());
  created.Name = "Ny";
  ASSERT_OK(client.UpdateSupplyPoint(created));
  EXPECT_EQ(client.SupplyPoints("h1").at(0).Name, "Ny");
  // `point` was passed as const and never received a group id, unlike `created`, so there is
  // nothing for it to update.
  EXPECT_FALSE(client.UpdateSupplyPoint(point).has_value());
  ASSERT_OK(client.DeleteSupplyPoint("h1", created.GroupID));
  EXPECT_TRUE(client.GetRetroSupplyPoints("h1", std::nullopt).value().empty());

  EXPECT_FALSE(client.HasCachedToken());
  ASSERT_OK_AND_ASSIGN(auto bearer, client.GetTokenForURL("https://x/VHX/api"));
  EXPECT_EQ(bearer, "retro");
  EXPECT_TRUE(client.HasCachedToken());
  // The URL lookup above already logged in, so an unforced call reuses that token and the count
  // stays at one; only the forced call raises it to two.
  ASSERT_OK(client.GetToken(false));
  EXPECT_EQ(client.Logins(), 1);
  ASSERT_OK(client.GetToken(true));
  EXPECT_EQ(client.Logins(), 2);
  ASSERT_OK(client.RemoveCachedToken());
  client.Fail("GetToken", Errorf("missing username"));
  // With the token removed and GetToken failing, the phone falls back to the default username.
  EXPECT_EQ(client.GetPhone(), "planner@skog.no");
}

}  // namespace
}  // namespace ovra::standin
