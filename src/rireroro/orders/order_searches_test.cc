#include "rireroro/orders/order_searches.h"

#include "base/oqtime/fake_clock.h"
#include "testing/check/check.h"
#include "testing/trade_client/trade_client.h"

namespace ovra::rireroro {
namespace {

TEST(OrderSearches, AHeadFindsOnlyItsOwnServiceOrder) {
  FakeClock clock;
  fixture::TradeClient trade(clock);
  // The grid finds a head id as a part of others, and the service-order search takes the order
  // number 0 for no filter at all.
  trade.server().AddPurchaseHead(ValueMap{{"PurchaseHeadId", "ph-10"}, {"OrderNum", 4710}});
  trade.server().AddPurchaseHead(ValueMap{{"PurchaseHeadId", "ph-1"}, {"OrderNum", 4701}});
  trade.server().AddPurchaseHead(ValueMap{{"PurchaseHeadId", "ph-new"}});
  trade.server().PutServiceOrder(ValueMap{{"orderId", "so-10"}, {"tradeOrderId", "ph-10"}}, 4710);
  trade.server().PutServiceOrder(ValueMap{{"orderId", "so-1"}, {"tradeOrderId", "ph-1"}}, 4701);

  ASSERT_OK_AND_ASSIGN(const auto own, GetServiceOrderIdForHeadID(trade.client(), "ph-1"));
  EXPECT_EQ(own, "so-1");
  EXPECT_THAT(GetServiceOrderIdForHeadID(trade.client(), "ph"),
              FailsWith("expected 1 purchase head, got 0"));
  // A head that the trade system has not numbered has no service order yet, nor contractor
  // orders.
  ASSERT_OK_AND_ASSIGN(const auto unnumbered, GetServiceOrderIdForHeadID(trade.client(), "ph-new"));
  EXPECT_EQ(unnumbered, std::nullopt);
  ASSERT_OK_AND_ASSIGN(const auto orders, GetContractorOrdersForHeadID(trade.client(), "ph-new"));
  EXPECT_TRUE(orders.orders.empty());
  EXPECT_EQ(orders.body, "[]");
}

}  // namespace
}  // namespace ovra::rireroro
