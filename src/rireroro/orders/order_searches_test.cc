#include "rireroro/orders/order_searches.h"

#include "base/oqtime/fake_clock.h"
#include "rireroro/orders/contractor_orders.h"
#include "testing/check/check.h"
#include "testing/trade_client/trade_client.h"

namespace ovra::rireroro {
namespace {

using standin::Fault;
using ::testing::SizeIs;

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

TEST(OrderSearches, ASuccessWithoutItsRecordsIsNoAnswer) {
  FakeClock clock;
  fixture::TradeClient trade(clock);
  trade.server().AddPurchaseHead(ValueMap{{"PurchaseHeadId", "ph-1"}, {"OrderNum", 4701}});
  trade.server().PutServiceOrder(ValueMap{{"orderId", "so-1"}, {"tradeOrderId", "ph-1"}}, 4701,
                                 ValueList{ValueMap{{"orderId", "co-1"}}});
  trade.server().AddContractorOrder({.id = "co-1", .head_id = "ph-1", .service_order_id = "so-1"});
  trade.server().AddSearchRow(
      ValueMap{{"orderId", "co-1"}, {"orderNum", 4401}, {"orderStatusNum", 2}});
  ASSERT_OK_AND_ASSIGN(const auto whole, GetContractorOrdersForHeadID(trade.client(), "ph-1"));
  ASSERT_THAT(whole.orders, SizeIs(1));

  // Taken as "none", such an answer gave a head that has a service order a second one at the next
  // save, and dropped the contractor orders saved on the device when the order was opened.
  constexpr std::string_view kServiceOrders = "PUT /api/v1.1/rest/Order/ServiceOrders";
  constexpr std::string_view kServiceOrder = "GET /api/v1.1/rest/ServiceOrder/{id}";
  constexpr std::string_view kRows = "GET /api/v1.1/rest/Order/ServiceOrder/{id}/ContractorOrders";
  constexpr std::string_view kOrder = "GET /api/v1.1/rest/ContractorOrder/{id}";
  const struct {
    std::string_view route;
    std::string_view body;
  } cases[] = {{kServiceOrders, ""},  {kServiceOrders, "null"},
               {kServiceOrder, ""},   {kServiceOrder, "null"},
               {kServiceOrder, "{}"}, {kRows, ""},
               {kRows, "null"},       {kOrder, ""},
               {kOrder, "null"},      {kOrder, "{}"}};
  for (const auto& c : cases) {
    trade.server().http().ClearFaults();
    trade.server().http().Inject(
        Fault::WithResponse(http::JsonResponse(200, std::string(c.body))).On(c.route));
    if (c.route == kServiceOrder) {
      EXPECT_FALSE(GetServiceOrderForHeadID(trade.client(), "ph-1")) << c.body;
      continue;
    }
    EXPECT_FALSE(GetContractorOrdersForHeadID(trade.client(), "ph-1")) << c.route << " " << c.body;
    if (c.route == kServiceOrders) {
      EXPECT_FALSE(GetServiceOrderIdForHeadID(trade.client(), "ph-1")) << c.body;
    } else if (c.route == kOrder) {
      EXPECT_FALSE(GetContractorOrderWithHead(trade.client(), "co-1")) << c.body;
    }
  }

  // Nor is an order search answered with nothing a search that found nothing.
  for (const std::string_view body : {"", "null"}) {
    trade.server().http().ClearFaults();
    trade.server().http().Inject(Fault::WithResponse(http::JsonResponse(200, std::string(body)))
                                     .On("PUT /api/v1.1/rest/Order/ContractorOrders"));
    EXPECT_FALSE(SearchContractorOrderFreetext(trade.client(), "4401", "", {})) << body;
    EXPECT_FALSE(GetDepartments(trade.client())) << body;
  }
  trade.server().http().ClearFaults();
  ASSERT_OK_AND_ASSIGN(const auto rows, SearchContractorOrderFreetext(trade.client(), "", "", {}));
  EXPECT_THAT(rows, SizeIs(1));
}

}  // namespace
}  // namespace ovra::rireroro
