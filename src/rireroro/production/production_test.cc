#include "rireroro/production/production.h"

#include "base/oqtime/fake_clock.h"
#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/trade_client/trade_client.h"

namespace ovra::rireroro {
namespace {

using standin::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;

class ProductionTest : public ::testing::Test {
 protected:
  ProductionTest() {
    // Both lines have assortment 10, so the price list number, 310 or 311, is what tells them
    // apart. Line l1 names buyer A at both g1 and g3, and l2 names a buyer at g1 alone; the buyer
    // test needs that repeat and those gaps.
    trade_.server().AddContractorOrder({
        .id = "co-1",
        .head_id = "h-1",
        .locations = {{"g1", "Stikkvei"}, {"g2", "Bruvei"}, {"g3", "Myra"}},
        .lines = {{.id = "l1",
                   .assortment_num = 10,
                   .assortment_name = "Sagtømmer",
                   .contracted_volume = 100,
                   .price_list_num = 310,
                   .next_buyers = {{"g1", "A"}, {"g2", "B"}, {"g3", "A"}}},
                  {.id = "l2",
                   .assortment_num = 10,
                   .assortment_name = "Sagtømmer",
                   .price_list_num = 311,
                   .next_buyers = {{"g1", "C"}}}},
    });
  }

  const Client& client() { return trade_.client(); }

  // Members are built in this order and destroyed in reverse: the log capture outlasts the client,
  // and clock_ must come before trade_, which is built from it.
  const fixture::LogCapture log_;
  FakeClock clock_;
  fixture::TradeClient trade_{clock_};
};

TEST_F(ProductionTest, ProductionIsPostedAndReadBackPerLine) {
  ASSERT_OK_AND_ASSIGN(const auto produced,
                       PostProducedMessage(client(), {}, {"co-1", "l1", 12.5}));
  EXPECT_EQ(produced.AssortmentNum, 10);
  EXPECT_EQ(produced.CreatedBy, fixture::TradeClient::kUser);
  ASSERT_OK(PostShippedToRoadMessage(client(), {},
                                     {.ContractorOrderID = "co-1",
                                      .TradeOrderLineID = "l1",
                                      .GeoPositionID = "g2",
                                      .Volume = 7,
                                      .AssortmentNum = 10}));
  const auto posts = trade_.server().http().Requests("POST /api/v1.1/rest/{kind}");
  ASSERT_THAT(posts, SizeIs(2));
  EXPECT_THAT(posts[0].body, HasSubstr(R"("volume":12.5)"));
  // The comma closes the number: 7.0 or 75 would not match, so a whole volume must go out without
  // a fraction.
  EXPECT_THAT(posts[1].body, HasSubstr(R"("volume":7,)"));

  ASSERT_OK_AND_ASSIGN(const auto totals, GetProducedMessages(client(), "co-1"));
  ASSERT_THAT(totals.value, SizeIs(2));
  EXPECT_EQ(totals.value[0].TotalVolume, 12.5);
  EXPECT_THAT(totals.value[0].ProducedMessages, SizeIs(1));
  EXPECT_GT(totals.Updated, 0);

  // The location comes before the order in the path.
  ASSERT_OK_AND_ASSIGN(const auto shipped, GetTotalShippedToRoadMessages(client(), "co-1", "g2"));
  // The 12.5 posted above was produced, not shipped, so the total is 7 alone. The buyer is the one
  // l1 names for g2.
  EXPECT_EQ(shipped.value[0].TotalVolume, 7);
  EXPECT_EQ(shipped.value[0].NextBuyerName, "B");
  ASSERT_OK_AND_ASSIGN(const auto reported,
                       GetReportedShippedToRoadMessages(client(), "co-1", "g2"));
  ASSERT_THAT(reported.value, SizeIs(1));
  EXPECT_EQ(reported.value[0].Volume, 7);
  ASSERT_OK_AND_ASSIGN(const auto locations, GetPickupLocations(client(), "co-1"));
  EXPECT_THAT(locations.value, SizeIs(3));

  // A refused post is logged with what it said.
  EXPECT_THAT(PostProducedMessage(client(), {}, {"co-1", "l9", 1}),
              FailsWith(R"({"contractorOrderId":"co-1","tradeOrderLineId":"l9","volume":1}: )"));
  EXPECT_THAT(log_.Text(), HasSubstr(R"("tradeOrderLineId":"l9")"));
  EXPECT_THAT(GetPickupLocations(client(), "co-9"), FailsWith("client error: not found"));
}

TEST_F(ProductionTest, BuyersAreGatheredPerOrderLine) {
  ASSERT_OK_AND_ASSIGN(const SDAssortmentBuyersList buyers,
                       GetBuyersPerAssortment(client(), "co-1"));
  ASSERT_THAT(buyers, SizeIs(2));
  EXPECT_EQ(buyers[0].LineID, "l1");
  // Line l1 names A at g1, B at g2 and A at g3: the repeat is dropped and the order of first sight
  // kept.
  EXPECT_THAT(buyers[0].Buyers, ElementsAre("A", "B"));
  // Line l2 names no buyer at g2 and g3; the two gaps together leave a single entry after C.
  EXPECT_THAT(buyers[1].Buyers, ElementsAre("C", ""));
  // Assortment 10 fits both lines, and 311 picks l2. A price list on neither line, or none given,
  // yields nullopt rather than the first line with that assortment.
  EXPECT_EQ(BuyersFor(buyers, 10, 311), (std::vector<std::string>{"C", ""}));
  EXPECT_EQ(BuyersFor(buyers, 10, 312), std::nullopt);
  EXPECT_EQ(BuyersFor(buyers, 10, std::nullopt), std::nullopt);

  // One failing location, here g3, must fail the whole call; a list that silently lacked the
  // buyers of g3 would look complete to the caller.
  trade_.server().http().Inject(
      Fault::WithStatus(500).On("/api/v1.1/rest/ShippedToRoadMessage/g3/ContractorOrder/{id}"));
  EXPECT_THAT(GetBuyersPerAssortment(client(), "co-1", ReqParms{.Mode = "WebNoCache"}),
              FailsWith("http: 500."));
}

// JSON null is the trade system's none; an answer of success with no body says nothing at all.
TEST_F(ProductionTest, AReadAnsweredWithoutABodyFails) {
  const ReqParms web{.Mode = "WebNoCache"};
  trade_.server().http().Inject(Fault::WithStatus(200, "null").On("GET /api/v1.1/rest/{a}/{b}"));
  ASSERT_OK_AND_ASSIGN(const auto none, GetProducedMessages(client(), "co-1", web));
  EXPECT_THAT(none.value, SizeIs(0));
  trade_.server().http().ClearFaults();

  trade_.server().http().Inject(Fault::WithStatus(200).On("GET /api/v1.1/rest/{a}/{b}"));
  // The path of the pickup locations is one segment longer than {a}/{b}, so it needs a fault of
  // its own.
  trade_.server().http().Inject(
      Fault::WithStatus(200).On("GET /api/v1.1/rest/ContractorOrder/{id}/PickupLocation"));
  EXPECT_THAT(GetProducedMessages(client(), "co-1", web), FailsWith("without a list"));
  EXPECT_THAT(GetOrder(client(), "o1", web), FailsWith("without a record"));
  EXPECT_THAT(GetPickupLocations(client(), "co-1", web), FailsWith("without a list"));
  EXPECT_THAT(GetBuyersPerAssortment(client(), "co-1", web), FailsWith("without a list"));
}

TEST_F(ProductionTest, AnOrderAndTheSearchAreRead) {
  trade_.server().PutOrder("o1",
                           ParseJson(R"({"orderId": "o1", "serviceOrderId": null, "orderNum": 4411,
          "buyerParty": {"name": "Sagbruket", "vsysNum": 7},
          "sellerParty": {"name": "Ola", "contactPhone": 90000000},
          "contractorOrder": {"orderId": "co-1", "ownershipMark": "OM"},
          "serviceOrder": {"orderId": "so-1", "tradeOrderId": "o1"}})")
                               .value());
  ASSERT_OK_AND_ASSIGN(const auto order, GetOrder(client(), "o1"));
  EXPECT_EQ(order.value.OrderNum, 4411);
  EXPECT_EQ(order.value.BuyerParty.VsysNum, 7);
  EXPECT_EQ(order.value.SellerParty.ContactPhone, Value(90000000.0));
  EXPECT_EQ(order.value.ContractorOrder.OwnershipMark, "OM");
  EXPECT_EQ(order.value.ServiceOrder.OrderId, "so-1");

  // With two rows on the server, a search that lost its criteria would bring back both and fail
  // the size check.
  trade_.server().AddSearchRow(ValueMap{{"orderId", "co-1"}, {"orderNum", 4411}});
  trade_.server().AddSearchRow(ValueMap{{"orderId", "co-2"}, {"orderNum", 4412}});
  ASSERT_OK_AND_ASSIGN(const auto found,
                       GetContractorOrderSearchNoCache(client(), {.ContractorOrderID = "co-2"}));
  ASSERT_THAT(found.Orders, SizeIs(1));
  EXPECT_EQ(found.Orders[0].OrderNum, 4412);
  // The time is the proxy's, whatever the body says.
  EXPECT_EQ(found.Updated, oqtime::ToEpochD(clock_.Now()));
  const auto sent = trade_.server().http().Requests("PUT /api/v1.1/rest/Order/ContractorOrders");
  ASSERT_THAT(sent, SizeIs(1));
  // A criterion that the caller left unset is sent as null, not left out.
  EXPECT_THAT(sent[0].body, HasSubstr(R"("orderStatusNum":null)"));
}

TEST_F(ProductionTest, SearchRowsAreKeptByTheProxyAlone) {
  const SDContractorOrderSearchResultRow row{.OrderID = "co-1", .HeadID = "h-1", .OrderNum = 4411};
  ASSERT_OK(persistCachedContractorOrder(client(), &row, 1234.5));
  ASSERT_OK_AND_ASSIGN(const auto kept, persistedContractorOrder(client(), "co-1"));
  EXPECT_EQ(kept.value.HeadID, "h-1");
  EXPECT_EQ(kept.Updated, 1234.5);
  EXPECT_THAT(persistedContractorOrder(client(), "co-2"), FailsWith("co-2 not in local cache"));
  EXPECT_THAT(persistCachedContractorOrder(client(), nullptr, 1),
              FailsWith("contractor order not set"));
  // The count of zero shows that neither the write nor the two lookups, the miss on co-2 included,
  // went on to the trade server.
  EXPECT_EQ(trade_.server().http().RequestCount("/api/v1.1/rest/LocalContractorOrderCache/{id}"),
            0);

  CloseMock(client());
  EXPECT_EQ(trade_.server().CloseCount(), 1);
  // With the server down, the failed close shows up in the log and the test goes on.
  trade_.server().http().SetDown(true);
  CloseMock(client());
  EXPECT_THAT(log_.Text(), HasSubstr("Unable to close mock: "));
}

// A proxy that takes nothing.
class RefusingProxy final : public cache::CacheRequestHandler {
 public:
  Result<cache::CacheServerResponse> HandleRequest(http::Request) override {
    return Errorf("the disk is full");
  }
  int Port(std::optional<std::string_view>) override { return 0; }
};

TEST_F(ProductionTest, ARowThatCannotBeKeptIsNotNamedByItsParties) {
  // The environment is a copy, so putting another cache handler in it leaves the fixture's own
  // client as it was.
  rireroro::ClientEnv env = trade_.env();
  env.cache = std::make_shared<RefusingProxy>();
  const Client refusing(env, trade_.endpoint(), nullptr);
  const SDContractorOrderSearchResultRow row{
      .OrderID = "co-1", .BuyerPartyName = "Kari Nordmann", .SellerPartyName = "Ola Nordmann"};
  const Status kept = persistCachedContractorOrder(refusing, &row, 1);
  EXPECT_THAT(kept, FailsWith("Unable to persist co-1 to cache at "));
  EXPECT_THAT(kept.error().text(), Not(HasSubstr("Nordmann")));
  EXPECT_THAT(log_.Text(), Not(HasSubstr("Nordmann")));
}

}  // namespace
}  // namespace ovra::rireroro
