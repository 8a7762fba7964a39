/*
 * Runs the register functions against a test trade server and checks both what they return and
 * what they send. The fixture registers one contractor and one seller. The tests search for them,
 * fetch them as merged parties, and read back the recorded requests to pin paths, queries and
 * bodies. Faults injected into the server's HTTP layer drive the error cases, and captured log
 * text shows what the failures and the older code book's spelling leave behind. Request counts
 * cover all calls made so far in a test, so the order of calls within a test matters.
 */
#include "rireroro/register/register.h"

#include <random>

#include "base/oqtime/fake_clock.h"
#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/trade_client/trade_client.h"

namespace ovra::rireroro {
namespace {

using standin::Fault;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;

class RegisterTest : public ::testing::Test {
 protected:
  RegisterTest() {
    // The buyer stands under a role and its name is padded with spaces, so a lookup of number 7
    // has to go through the roles and trim what it finds.
    trade_.server().PutRegisterParty(
        "CONTRACTOR", ParseJson(R"({"partyId": "p1", "orgNum": "987654321", "name": "Nord Skog 2",
            "roles": [{"roleName": "BUYER", "partyVsys": [{"partyVsysNum": 7, "name": " Sag "}]}],
            "partyDepartment": [{"partyDepartmentId": "d1", "departmentNum": 3, "name": "Øst"}]})")
                          .value());
    // Keys are spelled as the older register spells them. PhoneNum2 is a number rather than a
    // text, PhoneNum1 is left out, and LastModified and CreatedBy are extras that let a test see
    // what the merged party drops.
    trade_.server().PutRetroParty(
        "SELLER", ParseJson(R"({"PartyId": "p2", "OrgNum": "912345678", "Name": "Ola Skogeier",
            "Address": "Skogveien 1", "InactiveDate": "", "PhoneNum2": 12345678,
            "VsysBuyerList": [{"PartyVSYSNum": 1, "BuyNum": 77, "Name": " Kjøper ",
                               "LastModified": "x", "VsysInternalList": [{"VSYSNum": 1,
                               "Description": "Hoved", "CreatedBy": "z"}]}],
            "Departments": [{"DepartmentNum": 1}]})")
                      .value());
  }

  const Client& client() { return trade_.client(); }

  // Members are built in the order declared and destroyed in reverse, so the log is captured
  // before the client exists and until after it is gone. trade_ takes clock_ in its constructor
  // and must stay below it.
  const fixture::LogCapture log_;
  FakeClock clock_;
  fixture::TradeClient trade_{clock_};
};

TEST_F(RegisterTest, ATextIsSearchedAsANumberOrAName) {
  // Nine digits against no letters makes this a number, spaces and all.
  ASSERT_OK_AND_ASSIGN(const auto by_number, SearchParties(client(), "987 654 321", "CONTRACTOR"));
  ASSERT_THAT(by_number, SizeIs(1));
  EXPECT_EQ(by_number[0].PartyID, "p1");
  // One digit against eight letters makes this a name, although it holds a digit.
  ASSERT_OK_AND_ASSIGN(const auto by_name, SearchParties(client(), "Nord Skog 2", "CONTRACTOR"));
  EXPECT_THAT(by_name, SizeIs(1));
  ASSERT_OK_AND_ASSIGN(const auto seller, SearchParties(client(), "skogeier", "SELLER"));
  EXPECT_THAT(seller, SizeIs(1));
  // One digit and one letter is a tie. Digits must outnumber letters, so A1 goes out as a name.
  ASSERT_OK(SearchParties(client(), "A1", "SELLER"));
  const auto sent = trade_.server().http().Requests("/api/v1.1/rest/Register/SearchParties");
  ASSERT_THAT(sent, SizeIs(4));
  // The two kinds of search escape a space differently: %20 in a number, a plus sign in a name.
  // The number keeps its spaces instead of being squeezed to nine digits.
  EXPECT_THAT(sent[0].url, EndsWith("role=CONTRACTOR&organizationNumber=987%20654%20321"));
  EXPECT_THAT(sent[1].url, EndsWith("role=CONTRACTOR&name=Nord+Skog+2"));
  EXPECT_THAT(sent[3].url, EndsWith("&name=A1"));
}

TEST_F(RegisterTest, APartyComesFromTheRegisterOfItsRole) {
  ASSERT_OK_AND_ASSIGN(const SDMergedParty contractor,
                       RegisterParty(client(), "987654321", "CONTRACTOR"));
  EXPECT_EQ(contractor.Name, "Nord Skog 2");
  ASSERT_THAT(contractor.PartyDepartment, SizeIs(1));
  EXPECT_EQ(contractor.PartyDepartment[0].DepartmentName, "Øst");
  // With the buyer list empty, the name for 7 below can only have come from the party's roles.
  EXPECT_TRUE(contractor.VsysBuyerList.empty());
  EXPECT_EQ(BuyerNameForVsysNum(&contractor, 7), "Sag");

  ASSERT_OK_AND_ASSIGN(const SDMergedParty seller, RegisterParty(client(), "912345678", "SELLER"));
  EXPECT_EQ(seller.PartyID, "p2");
  EXPECT_EQ(seller.PhoneNum1, "");
  // A phone number missing from the answer becomes an empty text, while one sent as a number keeps
  // its type and compares equal to a double.
  EXPECT_EQ(seller.PhoneNum2, Value(12345678.0));
  ASSERT_THAT(seller.VsysBuyerList, SizeIs(1));
  EXPECT_EQ(seller.VsysBuyerList[0].VsysInternalList[0].Description, "Hoved");
  // 77 is the entry's BuyNum; its PartyVSYSNum is 1. The lookup goes by the buy number and trims
  // the name.
  EXPECT_EQ(BuyerNameForVsysNum(&seller, 77), "Kjøper");
  EXPECT_EQ(BuyerNameForVsysNum(&seller, 0), "");
  EXPECT_EQ(BuyerNameForVsysNum(nullptr, 77), "");
  ASSERT_OK_AND_ASSIGN(const std::string json, ToJson(seller));
  EXPECT_THAT(json, HasSubstr(R"("inactiveDate":"")"));
  // The answer did hold LastModified, so its absence here shows that the merged record carries
  // only the fields it declares.
  EXPECT_THAT(json, Not(HasSubstr("LastModified")));

  // Taken just before the call, so an equal count afterwards proves that the short number caused
  // no request.
  const int asked = static_cast<int>(trade_.server().http().RequestCount());
  // Eight characters is one too few. The role X is not a supported one either, yet the call
  // succeeds, so the length is settled before the role is checked. An empty number is an error
  // rather than a short number, as the next check shows.
  ASSERT_OK_AND_ASSIGN(const SDMergedParty short_number, RegisterParty(client(), "12345678", "X"));
  EXPECT_EQ(short_number.OrgNum, "");
  EXPECT_EQ(static_cast<int>(trade_.server().http().RequestCount()), asked);
  EXPECT_THAT(RegisterParty(client(), "", "SELLER"), FailsWith("missing orgNum"));
  EXPECT_THAT(
      RegisterParty(client(), "912345678", "OWNER"),
      FailsWith("unsupported role: OWNER (supported: CONTRACTOR, CONTRACTORCOMPANY, SELLER, "
                "BUYER)"));
  // The role is supported and the number is long enough, so this gets as far as the lookup.
  // Callers can tell an unknown organisation from a failed call by the EmptyResult within the
  // error.
  const auto unknown = RegisterParty(client(), "900000000", "BUYER");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "unknown org 900000000");
  EXPECT_NE(unknown.error().As<EmptyResult>(), nullptr);
  EXPECT_THAT(RegisterPartyForOrgNr(client(), ""), FailsWith("missing orgNr"));
}

TEST_F(RegisterTest, RandomSearchTextsAreSentSafely) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated. Lengths run
  // from 0 to 11 and bytes from 0 to 255, which takes in empty texts, NULs and invalid UTF-8.
  std::mt19937 random(7);
  for (int i = 0; i < 40; ++i) {
    std::string text(random() % 12, ' ');
    for (char& c : text) c = static_cast<char>(random() % 256);
    const auto found = SearchParties(client(), text, "SELLER");
    // A search may fail on such a text, but the error must then say something.
    if (!found) EXPECT_FALSE(found.error().text().empty());
  }
  // Each went out as one request of the search, whatever it held.
  EXPECT_EQ(trade_.server().http().RequestCount("/api/v1.1/rest/Register/SearchParties"), 40);
  // An ordinary search must still work on the same client after the odd ones.
  ASSERT_OK(SearchParties(client(), "912345678", "SELLER"));
}

TEST_F(RegisterTest, AFailedNameSearchShowsNoNameInItsErrorOrTheLog) {
  // A name searched for may be a person's; an organisation number is shown as it is.
  trade_.server().http().Inject(
      Fault::WithStatus(500, "{}").On("/api/v1.1/rest/Register/SearchParties").Times(2));
  const auto failed = SearchParties(client(), "Kari Nordmann", "SELLER");
  ASSERT_FALSE(failed);
  // The status has to survive in the message, so that leaving out the name does not leave the
  // error useless.
  EXPECT_THAT(failed.error().text(), HasSubstr("got status code 500"));
  EXPECT_THAT(failed.error().text(), Not(HasSubstr("Nordmann")));
  const auto by_number = SearchParties(client(), "912345678", "SELLER");
  ASSERT_FALSE(by_number);
  EXPECT_THAT(by_number.error().text(), HasSubstr("organizationNumber=912345678"));

  // An expired login is renewed with a line that names the request.
  trade_.server().http().ClearFaults();
  // Only the first answer is a 401, so the search succeeds once the token has been renewed.
  trade_.server().http().Inject(
      Fault::WithStatus(401, "{}").On("/api/v1.1/rest/Register/SearchParties").Once());
  ASSERT_OK(SearchParties(client(), "Kari Nordmann", "SELLER"));
  // Proves that the renewal line was written; without it, the check that the name is missing would
  // pass on an empty log.
  EXPECT_THAT(log_.Text(), HasSubstr("refreshing token"));
  EXPECT_THAT(log_.Text(), Not(HasSubstr("Nordmann")));
}

TEST_F(RegisterTest, TheOlderSearchGivesFeatures) {
  ASSERT_OK_AND_ASSIGN(const auto found, GetRetroParty(client(), "912345678", "", "SELLER"));
  ASSERT_THAT(found.ResultSet, SizeIs(1));
  EXPECT_EQ(trade_.server()
                .http()
                .Requests("POST /vhx/api/register/PostShortlistPartyByRoleName")
                .back()
                .body,
            R"({"SearchOrgNum":"912345678","SearchName":"","Take":null,"Page":0,"Role":"SELLER",)"
            R"("UseShortlist":false,"ShortlistId":null})");
  const auto features = Features(found, "SELLER");
  ASSERT_THAT(features, SizeIs(1));
  // The id p2 with the role SELLER becomes p2_S. With an empty role, further down, there is no
  // letter to add and the id stays p2.
  EXPECT_EQ(features[0].Attributes.Result.PartyId, "p2_S");
  // The feature's text is the name and the address joined by a space.
  EXPECT_EQ(features[0].Attributes.Fts, "Ola Skogeier Skogveien 1");
  ASSERT_OK_AND_ASSIGN(const std::string json, ToJson(features[0]));
  // The result's own fields lie directly under attributes, not in a nested object.
  EXPECT_THAT(json, HasSubstr(R"({"attributes":{"PartyId":"p2_S",)"));
  EXPECT_EQ(Features(found, "")[0].Attributes.Result.PartyId, "p2");

  // Pages count from 0, so page 1 lies past the single hit: the set is empty while the total still
  // says 1.
  ASSERT_OK_AND_ASSIGN(const auto page, GetRetroPartyByPage(client(), 1, "SELLER"));
  EXPECT_EQ(page.TotalCount, 1);
  EXPECT_THAT(page.ResultSet, SizeIs(0));
  // A page is always asked for with its role, even an empty one.
  ASSERT_OK(GetRetroPartyByPage(client(), 2, ""));
  EXPECT_EQ(trade_.server()
                .http()
                .Requests("POST /vhx/api/register/PostShortlistPartyByRoleName")
                .back()
                .body,
            R"({"SearchOrgNum":"","SearchName":"","Take":null,"Page":2,"Role":"",)"
            R"("UseShortlist":false,"ShortlistId":null})");
  // Unlike the paged call, a search without a role leaves the key out of the body altogether.
  ASSERT_OK(GetRetroParty(client(), "", "Ola"));
  EXPECT_THAT(trade_.server()
                  .http()
                  .Requests("POST /vhx/api/register/PostShortlistPartyByRoleName")
                  .back()
                  .body,
              Not(HasSubstr("Role")));
}

TEST_F(RegisterTest, ListsCodeBookAndPriceLists) {
  trade_.server().PutSellerList(
      "912345678", ParseJson(R"([{"PartyId": "p2", "SellNum": 3, "Name": "Ola"}])").value());
  trade_.server().PutBuyerList(
      "912345678", ParseJson(R"([{"PartyId": "b1", "BuyNum": 77, "Name": "Sag"}])").value());
  // The spaced number finds the list stored under 912345678.
  const auto sellers = GetVsysSellerList(client(), "912 345 678");
  EXPECT_FALSE(sellers.error);
  EXPECT_EQ(sellers.status, 200);
  ASSERT_THAT(sellers.value, SizeIs(1));
  EXPECT_EQ(sellers.value[0].SellNum, 3);
  const auto buyers = GetRegisterBuyers(client(), "912345678");
  EXPECT_EQ(buyers.status, 200);
  EXPECT_EQ(buyers.value[0].PartyID, "b1");
  // A number with no list gives an empty list, not a failure.
  EXPECT_THAT(GetRegisterBuyers(client(), "1").value, SizeIs(0));

  trade_.server().http().Inject(Fault::WithStatus(401, "{}").On("/vhx/api/register/GetBuyerList"));
  const auto refused = GetRegisterBuyers(client(), "2");
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.error->text(), "unauthorized");
  // Clears the 401 so that the next call meets only the 500.
  trade_.server().http().ClearFaults();
  trade_.server().http().Inject(Fault::WithStatus(500, "{}").On("/vhx/api/register/GetBuyerList"));
  const auto failed = GetRegisterBuyers(client(), "3");
  EXPECT_EQ(failed.status, 500);
  EXPECT_THAT(failed.error->text(), HasSubstr("unexpected status code 500"));
  trade_.server().http().ClearFaults();

  trade_.server().SetAssortmentCodebook(
      ParseJson(R"({"Assortments": [{"Key": 1, "Value": "Sagtømmer"}],
                    "AssortmentCategories": [{"Key": 2}], "AssortmentQualities": [{"Key": 3}],
                    "ForestFundDuties": [{"Key": 4}]})")
          .value(),
      /*older=*/true);
  ASSERT_OK_AND_ASSIGN(const auto assortments, GetRetroCodebookAssortment(client()));
  EXPECT_EQ(assortments.book.AssortmentCategories[0].Key, 2);
  EXPECT_EQ(assortments.book.AssortmentQualities[0].Key, 3);
  EXPECT_EQ(assortments.book.ForestFundDuties[0].Key, 4);
  // The body keeps the older interface's misspelt key, while the parsed book above has the entries
  // under the right name. Whoever passes the body on must expect either spelling.
  EXPECT_THAT(assortments.body, HasSubstr("AssortmentCategorys"));
  EXPECT_THAT(log_.Text(), HasSubstr("Codebook assortments: Handle old api with typos"));

  trade_.server().AddRetroPriceList(
      ParseJson(R"({"PrislistOwnerNum": 1, "PricelistNum": 2, "Description": "Gran"})").value());
  ASSERT_OK_AND_ASSIGN(const auto lists, GetRetroPriceLists(client(), {.order_type = "P",
                                                                       .price_list_num = 2,
                                                                       .buyer_vsys_num = 3,
                                                                       .seller_vsys_num = 4,
                                                                       .delivery_type_num = 5}));
  ASSERT_THAT(lists, SizeIs(1));
  EXPECT_EQ(lists[0].Description, "Gran");
  // The four numbers differ, so two swapped parameters would show. The forest owner agreement is
  // not set in the query and is still sent, as false.
  EXPECT_THAT(GetPriceListUrl(client(), {.order_type = "P",
                                         .price_list_num = 1,
                                         .buyer_vsys_num = 2,
                                         .seller_vsys_num = 3,
                                         .delivery_type_num = 4})
                  .value(),
              EndsWith("/VHX/api/v1/VSYS/GetPriceLists?orderType=P&priceListNum=1&buyerVsysNum=2&"
                       "sellerVsysNum=3&deliveryTypeNum=4&forestOwnerAgreement=false"));
}

// A code book read cache first is kept by the proxy: an answer that holds none of its lists would
// show no assortment at all, as if the trade system had none.
TEST(RetroCodebookTest, AnAnswerWithoutTheBooksListsIsNoCodeBook) {
  // Each body is valid JSON with status 200, so neither the status nor the parser can reject it;
  // only the lack of the book's lists can.
  for (const std::string_view body : {"null", "{}", R"({"Message": "Vedlikehold"})", "[]"}) {
    // A new client and server for each body, since the book is read cache first and one round's
    // answer must not serve the next.
    FakeClock clock;
    fixture::TradeClient trade(clock);
    trade.server().http().Inject(
        Fault::WithStatus(200, std::string(body)).On("/vhx/api/v1/Register/GetCodebookAssortment"));
    EXPECT_FALSE(GetRetroCodebookAssortment(trade.client()).has_value()) << body;
  }
  FakeClock clock;
  fixture::TradeClient trade(clock);
  // One known list is enough to count as a code book, even when it is empty.
  trade.server().SetAssortmentCodebook(ParseJson(R"({"VolumeTables": []})").value());
  EXPECT_OK(GetRetroCodebookAssortment(trade.client()));
}

}  // namespace
}  // namespace ovra::rireroro
