#include "rireroro/orders/grid.h"

#include "base/oqtime/fake_clock.h"
#include "testing/check/check.h"
#include "testing/trade_client/trade_client.h"

namespace ovra::rireroro {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::SizeIs;

constexpr std::string_view kGrid = "POST /VHX/api/v1/IO/GetGridList";

class GridTest : public ::testing::Test {
 protected:
  GridTest() {
    trade_.server().AddPurchaseHead(
        ValueMap{{"PurchaseHeadId", "h-1"}, {"OrderNum", 4411}, {"BuyerName", "Sagbruket"}});
    trade_.server().AddPurchaseHead(
        ValueMap{{"PurchaseHeadId", "h-2"}, {"OrderNum", 4412}, {"SellerName", "Ola Skog"}});
  }

  const Client& client() { return trade_.client(); }

  FakeClock clock_;
  fixture::TradeClient trade_{clock_};
};

TEST_F(GridTest, EachQueryHasAUrlOfItsOwn) {
  EXPECT_EQ(GridQueryChecksum({}), "rbnvo1wzz4orrq0w9hknpt7t8if536dembg9hyq4o");
  ASSERT_OK_AND_ASSIGN(const auto all, GetPurchaseHeadGridByParam(client(), {}));
  EXPECT_EQ(all.TotalItemCount, 2);
  EXPECT_EQ(all.Timestamp, clock_.Now());
  const auto sent = trade_.server().http().Requests(kGrid);
  ASSERT_THAT(sent, SizeIs(1));
  EXPECT_THAT(sent[0].url,
              EndsWith("/VHX/api/v1/IO/GetGridList?rbnvo1wzz4orrq0w9hknpt7t8if536dembg9hyq4o"));
  EXPECT_EQ(sent[0].body, "{}");

  const PGetVPurchaseHeadGridByParamQuery by_head{.SearchPurchaseHeadID = "H-2", .Take = 10};
  EXPECT_EQ(by_head.String(), "headId H-2");
  EXPECT_EQ((PGetVPurchaseHeadGridByParamQuery{.SearchOrderNum = "1", .SearchPurchaseHeadID = "h"}
                 .String()),
            "headId h, orderNum 1");
  ASSERT_OK_AND_ASSIGN(const auto one,
                       GetPurchaseHeadGridByParam(client(), by_head, "CacheThenWeb"));
  ASSERT_THAT(one.VPurchaseHeadGrid, SizeIs(1));
  EXPECT_EQ(one.VPurchaseHeadGrid[0].OrderNum, 4412);
  EXPECT_EQ(trade_.server().http().Requests(kGrid).back().body,
            R"({"SearchPurchaseHeadId":"H-2","Take":10})");
  EXPECT_NE(trade_.server().http().Requests(kGrid).back().url, sent[0].url);

  // The copy answers the same query again.
  ASSERT_OK(GetPurchaseHeadGridByParam(client(), by_head, "CacheThenWeb"));
  EXPECT_EQ(trade_.server().http().RequestCount(kGrid), 2);
}

// A page of the grid is a record: an answer without one is no page, and "no heads" would hide
// that the search failed.
TEST_F(GridTest, AnAnswerWithoutAPageIsAnError) {
  for (const std::string_view body : {"", "null", " null "}) {
    trade_.server().http().Inject(
        standin::Fault::WithStatus(200, std::string(body)).On("/VHX/api/v1/IO/GetGridList").Once());
    EXPECT_FALSE(GetPurchaseHeadGridByParam(client(), {}).has_value()) << "'" << body << "'";
  }
  ASSERT_OK_AND_ASSIGN(const auto page, GetPurchaseHeadGridByParam(client(), {}));
  EXPECT_THAT(page.VPurchaseHeadGrid, SizeIs(2));
}

TEST_F(GridTest, WithTheTradeSystemDownTheCopyAnswersAndStays) {
  const PGetVPurchaseHeadGridByParamQuery by_head{.SearchPurchaseHeadID = "h-1"};
  ASSERT_OK(GetPurchaseHeadGridByParam(client(), by_head, "CacheThenWeb"));
  const std::string url = client().GetRetroRootUrl().value() + "/VHX/api/v1/IO/GetGridList?" +
                          GridQueryChecksum(by_head);
  const std::optional<std::string> copy = trade_.Copy(url);
  ASSERT_TRUE(copy);

  trade_.server().http().SetDown(true);
  ASSERT_OK_AND_ASSIGN(const auto cached,
                       GetPurchaseHeadGridByParam(client(), by_head, "CacheThenWeb"));
  EXPECT_EQ(cached.VPurchaseHeadGrid[0].PurchaseHeadID, "h-1");
  EXPECT_EQ(trade_.Copy(url), copy);
  EXPECT_THAT(GetPurchaseHeadGridByParam(client(), by_head), FailsWith("unable to fetch"));
}

}  // namespace
}  // namespace ovra::rireroro
