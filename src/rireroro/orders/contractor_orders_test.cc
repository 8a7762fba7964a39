#include "rireroro/orders/contractor_orders.h"

#include "base/oqtime/fake_clock.h"
#include "testing/check/check.h"
#include "testing/trade_client/trade_client.h"

namespace ovra::rireroro {
namespace {

TEST(ContractorOrders, AForbiddenOrderIsAnErrorOfItsOwn) {
  FakeClock clock;
  fixture::TradeClient trade(clock);
  trade.server().AddContractorOrder(
      {.id = "co-1", .head_id = "h-1", .service_order_id = "so-1", .order_num = 4411});
  ASSERT_OK_AND_ASSIGN(const auto read, GetContractorOrderWithHead(trade.client(), "co-1"));
  EXPECT_EQ(read.order.ServiceOrderID, "so-1");
  EXPECT_EQ(read.order.Order.OrderNum, 4411);
  EXPECT_THAT(read.body, ::testing::HasSubstr("\"so-1\""));

  trade.server().http().Inject(
      standin::Fault::WithStatus(403, "{}").On("/api/v1.1/rest/ContractorOrder/{id}"));
  for (const OptParms& parms : {OptParms(), OptParms(ReqParms{.Mode = "WebNoCache"})}) {
    const auto forbidden = GetContractorOrderWithHead(trade.client(), "co-1", parms);
    ASSERT_FALSE(forbidden);
    EXPECT_TRUE(forbidden.error().Is(kErrContractorOrderForbidden));
    EXPECT_THAT(forbidden.error().text(), ::testing::StartsWith("contractor order forbidden: "));
  }
  trade.server().http().ClearFaults();
  EXPECT_FALSE(
      GetContractorOrderWithHead(trade.client(), "co-2").error().Is(kErrContractorOrderForbidden));
}

TEST(ContractorOrders, TheSearchRowOfAnOrderIsThatOrdersOwn) {
  FakeClock clock;
  fixture::TradeClient trade(clock);
  // The search finds an id as a part of another's, and a blank one in every row.
  trade.server().AddSearchRow(ValueMap{{"orderId", "co-10"}, {"orderNum", 4410}});
  trade.server().AddSearchRow(ValueMap{{"orderId", "co-1"}, {"orderNum", 4401}});
  const OptParms web = ReqParms{.Mode = "WebNoCache"};
  ASSERT_OK_AND_ASSIGN(const auto found,
                       GetContractorOrderWithCache(trade.client(), "", "co-1", web));
  EXPECT_EQ(found.value.OrderID, "co-1");
  EXPECT_EQ(found.value.OrderNum, 4401);
  EXPECT_THAT(GetContractorOrderWithCache(trade.client(), "", "co-2", web),
              FailsWith("empty search result for order co-2"));
  EXPECT_THAT(GetContractorOrderWithCache(trade.client(), "", " ", web),
              FailsWith("empty search result for order  "));
  // Nor is another order's row kept as the order's own.
  EXPECT_THAT(GetContractorOrderWithCache(trade.client(), "", "co-2"),
              FailsWith("empty search result for order co-2"));
}

TEST(ContractorOrders, AnOrderWithABlankIdHasNeverReachedTheTradeSystem) {
  // A blank id, or the all-zero one that stands for none, names no order: it is created, or,
  // marked deleted, left alone.
  for (const std::string id : {"", "00000000-0000-0000-0000-000000000000"}) {
    SCOPED_TRACE(id);
    FakeClock clock;
    fixture::TradeClient trade(clock);
    trade.server().PutServiceOrder(ValueMap{{"orderId", "so-1"}, {"tradeOrderId", "ph-1"}}, 4701);
    SDContractorOrder order{.OrderID = id, .ServiceOrderID = "so-1"};
    ASSERT_OK_AND_ASSIGN(const auto created, HandleContractorOrder(trade.client(), order));
    ASSERT_TRUE(created);
    EXPECT_THAT(created->OrderID, ::testing::Optional(::testing::StartsWith("co-new-")));
    EXPECT_EQ(trade.server().ContractorOrdersCreated(), 1);
    order.Deleted = true;
    ASSERT_OK_AND_ASSIGN(const auto deleted, HandleContractorOrder(trade.client(), order));
    EXPECT_EQ(deleted, std::nullopt);
    for (const http::Request& request : trade.server().http().Requests()) {
      EXPECT_FALSE(request.url.ends_with("/ContractorOrder/" + id))
          << request.method << " " << request.url;
    }
  }
}

}  // namespace
}  // namespace ovra::rireroro
