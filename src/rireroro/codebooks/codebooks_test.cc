#include "rireroro/codebooks/codebooks.h"

#include <limits>

#include "base/oqtime/fake_clock.h"
#include "base/value/json.h"
#include "rireroro/production/production.h"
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

using Row = std::vector<std::string>;

class CodeBooksTest : public ::testing::Test {
 protected:
  const Client& client() { return trade_.client(); }
  // The trade system's two books, each with one entry that a read of them shows.
  void ServeBooks() {
    trade_.server().SetCodebook(
        ParseJson(R"({"Countries": [], "Municipalities": [{"Key": 3001, "Value": "Halden"}]})")
            .value());
    trade_.server().SetTransportCodebook(ParseJson(R"({"TrAdms": [{"Key": 2}]})").value());
  }
  // Both books of ServeBooks are read from the trade system.
  void ExpectTheServedBooksRead() {
    ASSERT_OK_AND_ASSIGN(const auto book, GetCodeBookJson(client()));
    EXPECT_EQ(MuniNameFor(*book.value, 3001), "Halden");
    ASSERT_OK_AND_ASSIGN(const auto transport, GetCodebookTransport(client()));
    EXPECT_THAT(transport.value->TrAdms, SizeIs(1));
  }

  const fixture::LogCapture log_;
  FakeClock clock_;
  fixture::TradeClient trade_{clock_};
};

TEST_F(CodeBooksTest, TheOlderSpellingIsKeptInTheCurrentOneAndReadOnce) {
  trade_.server().SetCodebook(
      ParseJson(R"({"ReadFromRegister": "x", "Countries": [{"Key": "NO", "Value": "Norge"}],
                    "Municipalities": [{"Key": 3001, "Value": "Halden"}],
                    "Currencies": [{"Key": "NOK"}], "Roles": [{"Key": 1, "Value": "Kjøper"}]})")
          .value(),
      /*older=*/true);
  ASSERT_OK_AND_ASSIGN(const auto book, GetCodeBookJson(client()));
  EXPECT_THAT(book.value->Countries, SizeIs(1));
  EXPECT_EQ(book.value->Roles[0].Value, "Kjøper");
  for (const char* key : {"\"Countries\"", "\"Municipalities\"", "\"Currencies\""}) {
    EXPECT_THAT(book.json, HasSubstr(key));
  }
  EXPECT_THAT(book.json, Not(HasSubstr("Countrys")));
  EXPECT_THAT(log_.Text(), HasSubstr("Codebook: Handle old api with typos"));

  EXPECT_EQ(MuniNameFor(*book.value, 3001), "Halden");
  EXPECT_EQ(MuniNameFor(*book.value, 3002), std::nullopt);
  EXPECT_EQ(MuniNameFor(*book.value, std::nullopt), std::nullopt);

  ASSERT_OK_AND_ASSIGN(const auto again, GetCodeBookJson(client()));
  EXPECT_EQ(again.value, book.value);
  EXPECT_EQ(trade_.server().http().RequestCount("/vhx/api/v2/Register/GetCodebook"), 1);

  trade_.server().SetTransportCodebook(
      ParseJson(R"({"TrAdms": [{"OrgNum": "1", "Key": 2, "Value": "Adm"}]})").value());
  ASSERT_OK_AND_ASSIGN(const auto transport, GetCodebookTransport(client()));
  EXPECT_EQ(transport.value->TrAdms[0].OrgNum, "1");
  EXPECT_THAT(transport.json, HasSubstr("Adm"));
}

TEST_F(CodeBooksTest, AFailedReadKeepsNothing) {
  trade_.server().SetCodebook(ParseJson(R"({"Countries": []})").value());
  constexpr std::string_view kPath = "/vhx/api/v2/Register/GetCodebook";
  trade_.server().http().Inject(Fault::WithStatus(503).On(kPath).Once());
  EXPECT_THAT(GetCodeBookJson(client()), FailsWith("unexpected status code 503"));
  ASSERT_OK_AND_ASSIGN(const auto book, GetCodeBookJson(client()));
  EXPECT_THAT(log_.Text(), HasSubstr("Codebook: Using new apis without typos"));
}

TEST_F(CodeBooksTest, AGarbledBookIsNotKept) {
  trade_.server().SetCodebook(ParseJson(R"({"Countries": []})").value());
  trade_.server().http().Inject(
      Fault::WithResponse(http::JsonResponse(200, "[1]")).On("/vhx/api/v2/Register/GetCodebook"));
  EXPECT_THAT(GetCodeBookJson(client()), FailsWith("cannot read a list as SDCodeBook"));
  // The proxy keeps the answer as its copy, which is read again, and refused again.
  trade_.server().http().ClearFaults();
  EXPECT_THAT(GetCodeBookJson(client()), FailsWith("cannot read a list as SDCodeBook"));
}

// A book answered without one, an empty body or null, would be kept as an empty book for the life
// of the process: no country, county or municipality until the next start.
TEST_F(CodeBooksTest, ABookAnsweredWithoutOneIsNotKept) {
  ServeBooks();
  trade_.server().http().Inject(
      Fault::WithStatus(200, "null").On("/vhx/api/v2/Register/GetCodebook").Once());
  trade_.server().http().Inject(
      Fault::WithStatus(204).On("/vhx/api/v1/Register/GetCodebookTransport").Once());
  EXPECT_THAT(GetCodeBookJson(client()), FailsWith("without a record"));
  EXPECT_THAT(GetCodebookTransport(client()), FailsWith("without a record"));

  // Without the proxy's copies of those answers the books are read again.
  ASSERT_OK(trade_.proxy().DeleteCollection(fixture::TradeClient::kOrgNum));
  ExpectTheServedBooksRead();
}

// An object that carries none of a book's lists, in either spelling, holds no book either: kept, it
// would leave every form without its codes until the next start.
TEST_F(CodeBooksTest, AnObjectWithoutTheBooksListsIsNotKept) {
  ServeBooks();
  for (const char* body : {"{}", R"({"Message": "Vedlikehold"})"}) {
    SCOPED_TRACE(body);
    trade_.server().http().Inject(
        Fault::WithStatus(200, body).On("/vhx/api/v2/Register/GetCodebook").Once());
    trade_.server().http().Inject(
        Fault::WithStatus(200, body).On("/vhx/api/v1/Register/GetCodebookTransport").Once());
    EXPECT_THAT(GetCodeBookJson(client()), FailsWith("without a record"));
    EXPECT_THAT(GetCodebookTransport(client()), FailsWith("without a record"));
    ASSERT_OK(trade_.proxy().DeleteCollection(fixture::TradeClient::kOrgNum));
  }
  ExpectTheServedBooksRead();
}

// The book's reader takes its lists' names in any case, and so does the look for them.
TEST_F(CodeBooksTest, ABookWhoseListsAreNamedInAnotherCaseIsRead) {
  trade_.server().SetCodebook(
      ParseJson(R"({"countries": [], "municipalities": [{"key": 3001, "value": "Halden"}]})")
          .value());
  trade_.server().SetTransportCodebook(ParseJson(R"({"trAdms": [{"key": 2}]})").value());
  ASSERT_OK_AND_ASSIGN(const auto book, GetCodeBookJson(client()));
  EXPECT_EQ(MuniNameFor(*book.value, 3001), "Halden");
  ASSERT_OK_AND_ASSIGN(const auto transport, GetCodebookTransport(client()));
  EXPECT_THAT(transport.value->TrAdms, SizeIs(1));
}

TEST_F(CodeBooksTest, TheFixedListsAreHeldAsJson) {
  ASSERT_OK_AND_ASSIGN(const auto methods, GetMeasurementMethods());
  ASSERT_THAT(methods.value, SizeIs(8));
  EXPECT_EQ(methods.value[3].Key, 5);
  EXPECT_EQ(methods.value[3].Value, "Rotmålt");
  EXPECT_THAT(methods.json, HasSubstr("{\n    \"Key\": 1,\n    \"Value\": \"Stokkmålt\",\n"));
  ASSERT_OK_AND_ASSIGN(const auto points, GetMeasuringPoints());
  ASSERT_THAT(points.value, SizeIs(10));
  EXPECT_EQ(points.value[9].Value, "Sjø");
}

TEST_F(CodeBooksTest, KeyFiguresMakeATable) {
  trade_.server().AddContractorOrder({
      .id = "co-1",
      .head_id = "h-1",
      .order_num = 4411,
      .forest_owner = "Ola Skog",
      .ownership_mark = "OM-1",
      .lines = {{.id = "l1",
                 .assortment_num = 10,
                 .assortment_name = "Sagtømmer",
                 .contracted_volume = 100,
                 .measured_volume = 1.125,
                 .measured_ex_wreck_volume = 1.004},
                {.id = "l2",
                 .assortment_num = 20,
                 .assortment_name = "Massevirke",
                 .contracted_volume = 50,
                 .measured_volume = 2.125,
                 .measured_ex_wreck_volume = 1.004},
                {.id = "l3", .assortment_num = 30, .assortment_name = "Ved", .exists = false}},
  });
  ASSERT_OK(PostProducedMessage(client(), {}, {"co-1", "l1", 12.4}));
  ASSERT_OK(PostProducedMessage(client(), {}, {"co-1", "l3", 3.456}));

  ASSERT_OK_AND_ASSIGN(const auto figures, KeyFigures(client(), "co-1"));
  EXPECT_EQ(figures.figures.OrderID, "h-1");
  EXPECT_EQ(figures.figures.OrderNum, 4411);

  ASSERT_OK_AND_ASSIGN(const std::string json, KeyFiguresVMJSON(client(), "co-1", true));
  ASSERT_OK_AND_ASSIGN(const KeyFiguresVM table, ParseJson<KeyFiguresVM>(json));
  EXPECT_EQ(table.Title, "Ola Skog OM-1");
  EXPECT_EQ(table.Updated, figures.answer.Updated);
  ASSERT_THAT(table.Values, SizeIs(5));
  EXPECT_EQ(table.Values[0][0], "Sortiment");
  EXPECT_EQ(table.Values[1],
            (Row{"10 - Sagtømmer", "100", "12", "0", "0", "1.13", "1.00", "", "", "", ""}));
  // The sum is rounded, not the sum of the rounded.
  EXPECT_EQ(table.Values[3], (Row{"Sum", "150", "12", "0", "0", "3.25", "2.01", "", "", "", ""}));
  EXPECT_EQ(table.Values[4], (Row{"* 30 - Ved", "", "3.46", "", "", "", "", "", "", "", ""}));

  // Without the produced totals the table still comes, shorter.
  trade_.server().http().Inject(Fault::WithStatus(500).On("/api/v1.1/rest/ProducedMessage/{id}"));
  ASSERT_OK_AND_ASSIGN(const std::string shorter,
                       KeyFiguresVMJSON(client(), "co-1", true, ReqParms{.Mode = "WebNoCache"}));
  EXPECT_THAT(ParseJson<KeyFiguresVM>(shorter)->Values, SizeIs(4));
  EXPECT_THAT(log_.Text(), HasSubstr("Unable to include produced without order lines: "));

  // Volumes out of range make a sum that stops at the largest number rather than wrapping.
  constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();
  trade_.server().AddContractorOrder({
      .id = "co-3",
      .lines = {{.id = "l1", .contracted_volume = kHuge}, {.id = "l2", .contracted_volume = kHuge}},
  });
  ASSERT_OK_AND_ASSIGN(const std::string huge, KeyFiguresVMJSON(client(), "co-3", false));
  EXPECT_EQ(ParseJson<KeyFiguresVM>(huge)->Values.back()[1], Sprintf("%d", kHuge));

  trade_.server().AddContractorOrder({.id = "co-2"});
  ASSERT_OK_AND_ASSIGN(const std::string empty, KeyFiguresVMJSON(client(), "co-2", false));
  EXPECT_EQ(ParseJson<KeyFiguresVM>(empty)->Values.back(),
            (Row{"Sum", "0", "0", "0", "0", "0.00", "0.00", "", "", "", ""}));
}

TEST_F(CodeBooksTest, TicketsAndPriceListsAreRead) {
  trade_.server().PutMeasuringTickets(
      "o1", ParseJson(R"([{"measuringTicketId": "t1", "mLocationNum": 4, "Sum": 12.5}])").value());
  trade_.server().PutMeasuringTicket("o1", "t1",
                                     ParseJson(R"({"measuringTicketId": "t1", "numberOfLogs": 40,
                    "wrecked": [{"assortmentNum": 10, "volume": 0.5}]})")
                                         .value());
  ASSERT_OK_AND_ASSIGN(const auto tickets, MeasuringTickets(client(), "o1"));
  ASSERT_THAT(tickets.value, SizeIs(1));
  EXPECT_EQ(tickets.value[0].Sum, 12.5);
  ASSERT_OK_AND_ASSIGN(const auto detail, MeasuringTicketDetail(client(), "o1", "t1"));
  EXPECT_EQ(detail.value.NumberOfLogs, 40);
  EXPECT_EQ(detail.value.Wrecked[0].Volume, 0.5);
  EXPECT_THAT(MeasuringTicketDetail(client(), "o1", "t2"), FailsWith("not found"));

  trade_.server().PutPriceList(310, ParseJson(R"({"PriselistNum": 310, "PricelistAssortments": [
                         {"AssortmentNum": 10, "Price": 420.5, "MeasuringMethod": 1}]})")
                                        .value());
  ASSERT_OK_AND_ASSIGN(const auto details, GetPriceListDetails(client(), {.order_type = "PURCHASE",
                                                                          .price_list_num = 310,
                                                                          .buyer_vsys_num = 7,
                                                                          .seller_vsys_num = 8}));
  EXPECT_EQ(details.value.PriseListNum, 310);
  EXPECT_THAT(details.json, HasSubstr("420.5"));
  const auto sent = trade_.server().http().Requests("/vhx/api/v1/vsys/PriceListDetails");
  ASSERT_THAT(sent, SizeIs(1));
  EXPECT_THAT(sent[0].url, HasSubstr("?orderType=PURCHASE&priceListNum=310&buyerVsysNum=7&"
                                     "sellerVsysNum=8&deliveryTypeNum=0&"
                                     "forestOwnerAgreement=false&currencyCode=NOK"));
}

}  // namespace
}  // namespace ovra::rireroro
