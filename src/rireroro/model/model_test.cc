/*
 * Checks the pure model rules, each on small inputs made by a builder or parsed from JSON. Tables
 * of cases carry the input and the expected result together, and print the input or a name on
 * failure. The tests of the token check replace the domain setting first, because the rule reads
 * it on every call.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/settings/settings.h"
#include "base/value/json.h"
#include "rireroro/model/additional_fields.h"
#include "rireroro/model/bad_auth.h"
#include "rireroro/model/base_log_price.h"
#include "rireroro/model/codebook_filter.h"
#include "rireroro/model/contractor_orders.h"
#include "rireroro/model/party_and_figures.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::rireroro {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

AdditionalFields Fields(std::string_view json) { return ParseJson<AdditionalFields>(json).value(); }

TEST(AdditionalFieldsTest, MalformedValuesReadAsDefaults) {
  struct Case {
    std::string json;
    int64_t area;
    bool cohesive;
  };
  // The text "12" reads as a number, but 12.5 and " 12" are no whole numbers and give 0. The text
  // "true" and the number 1 are no booleans and give false.
  const std::vector<Case> cases = {
      {R"({"productiveForestArea": 12, "isAreaCohesiveProductiveArea": true})", 12, true},
      {R"({"productiveForestArea": "12"})", 12, false},
      {R"({"productiveForestArea": 12.5, "isAreaCohesiveProductiveArea": "true"})", 0, false},
      {R"({"productiveForestArea": " 12", "isAreaCohesiveProductiveArea": 1})", 0, false},
      {R"({"productiveForestArea": null})", 0, false},
      {"{}", 0, false},
  };
  for (const Case& c : cases) {
    const AdditionalFields fields = Fields(c.json);
    EXPECT_EQ(ProductiveForestArea(fields), c.area) << c.json;
    EXPECT_EQ(IsAreaCohesiveProductiveArea(fields), c.cohesive) << c.json;
  }
  const AdditionalFields flags =
      Fields(R"({"irreversiblyReregulated": true, "isForestOwnerSelfactive": false})");
  EXPECT_TRUE(IsIrreversiblyReregulated(flags));
  EXPECT_FALSE(IsForestOwnerSelfactive(flags));
}

TEST(AdditionalFieldsTest, CoSignersNeedAnEmail) {
  // The first row has no e-mail and is dropped. In the second the number 5 is no text, so
  // "stringVal" is used and trimmed, the later name wins, and the unknown column and the bare 7
  // are skipped. The text in place of a row is passed over. In the last row the column 3 is no
  // text, so its value lands nowhere.
  const AdditionalFields fields = Fields(R"({"coSigners": {"rows": [
      {"cells": [{"column": "name", "value": "Kari"}, {"column": "phone", "value": "99"}]},
      {"cells": [{"column": "email", "value": 5, "stringVal": " ola@skog.no "},
                 {"column": "name", "value": "Ola"}, {"column": "name", "value": "Ola N"},
                 {"column": "other", "value": "x"}, 7]},
      "not a row",
      {"cells": [{"column": "email", "stringVal": "per@skog.no"}, {"column": 3, "value": "y"}]}
  ]}})");
  EXPECT_EQ(CoSigners(fields), (std::vector<CoSigner>{{.Email = "ola@skog.no", .Name = "Ola N"},
                                                      {.Email = "per@skog.no"}}));
  // In turn: no table, a table that is a list, rows that are a map, and a table without rows.
  for (const char* json : {"{}", R"({"coSigners": []})", R"({"coSigners": {"rows": {}}})",
                           R"({"coSigners": {"cols": []}})"}) {
    EXPECT_TRUE(CoSigners(Fields(json)).empty()) << json;
  }
}

// An empty `team` makes an order that names no team, and an absent `id` one that has no id yet.
// The service order is the same for all.
SDContractorOrder Order(std::optional<std::string> id, int64_t item, std::string team = "") {
  SDContractorOrder order;
  order.OrderID = std::move(id);
  order.ServiceItemNum = item;
  order.ServiceOrderID = "so";
  order.Order.SellerParty.OrgNum = std::move(team);
  return order;
}

TEST(ContractorOrdersTest, HarvestingAndForwarding) {
  // Item 2 is forwarding, 1 is harvesting, and 3 is neither and so counts as both. The order of
  // the list matters, as the first fit wins.
  const SDContractorOrders orders = {Order("lass", 2, "L"), Order("hogst", 1, ""),
                                     Order("both", 3, "B")};
  EXPECT_EQ(OrderID(orders), "hogst");
  EXPECT_EQ(ForwarderOrderID(orders), "lass");
  EXPECT_EQ(WorkTeamOrgNumHOGST(orders), "B");  // The harvesting order names no team.
  EXPECT_EQ(WorkTeamOrgNumLASS(orders), "L");
  EXPECT_EQ(ServiceOrderID(orders), "so");
  EXPECT_EQ(GetByOrderId(orders, "both")->ServiceItemNum, 3);
  EXPECT_EQ(GetByOrderId(orders, std::nullopt), std::nullopt);

  const SDContractorOrders combined = {Order(std::nullopt, 2), Order("c", 3)};
  // The first order only forwards, so the one that counts as both supplies the harvesting id.
  EXPECT_EQ(OrderID(combined), "c");
  EXPECT_EQ(ForwarderOrderID(combined), std::nullopt);  // The forwarding order has no id yet.
  EXPECT_EQ(ServiceOrderID({}), std::nullopt);
  EXPECT_EQ(WorkTeamOrgNumLASS({}), std::nullopt);

  SDContractorOrderSearchResults rows(3);
  rows[0].OrderID = "f";
  rows[0].ServiceItemNum = 2;
  rows[1].OrderID = "h";
  rows[1].ServiceItemNum = 1;
  rows[2].OrderID = "c";
  rows[2].ServiceItemNum = 3;
  EXPECT_EQ(HogstOrderID(rows)->OrderID, "h");
  EXPECT_EQ(ForwarderOrderID(rows)->OrderID, "f");
  // Leaves only the row with item 3, which must now answer both questions.
  rows.erase(rows.begin(), rows.begin() + 2);
  EXPECT_EQ(HogstOrderID(rows)->OrderID, "c");
  EXPECT_EQ(ForwarderOrderID(rows)->OrderID, "c");
  EXPECT_EQ(HogstOrderID({}), std::nullopt);
}

// The assortment number is fixed at 11, the one the price test asks for, so only the method
// decides which entries take part.
SDPriceListSort Sort(int64_t method, double price, std::vector<SDPriceListDim> dims = {}) {
  return {.Sortnr = 11,
          .SortNavn = "Sagtømmer",
          .Pris = price,
          .MMetnr = method,
          .PrislisteDim = std::move(dims)};
}

TEST(PriceListForBaseLogTest, Rules) {
  // Listed from large to small so that sorting matters: taken in list order, the last dimension
  // below the base log would be 180/460 at 250 instead of 190/470 at 280. The 200/480 entry is
  // shorter but not thinner, so it never counts.
  const std::vector<SDPriceListDim> below = {{.Pris = 300, .Lengde = 480, .Diam = 200},
                                             {.Pris = 280, .Lengde = 470, .Diam = 190},
                                             {.Pris = 250, .Lengde = 460, .Diam = 180}};
  struct Case {
    std::string name;
    SDPriceListSortList sorts;
    std::optional<int64_t> method;
    // 0 marks a case that has to fail, and `dimension` then holds the error text.
    double price;
    std::string dimension;  // Or the error.
  };
  // The first case skips the price of 500 because its method is 1 and the default is 9. In the
  // case of the exact base log, its price of 410 is returned from the first entry, so the second
  // entry's 280 is never reached.
  const std::vector<Case> cases = {
      {"per volume by default", {Sort(1, 500), Sort(9, 320)}, std::nullopt, 320, "(enhet)"},
      {"equal to the whole number", {Sort(9, 120.4), Sort(9, 119.6)}, 9, 120.4, "(enhet)"},
      {"differing prices",
       {Sort(9, 120.4), Sort(9, 120.6)},
       9,
       0,
       "fant flere potensielle priser for 11 - Sagtømmer (120.4 og 120.6)"},
      {"largest dimension below the base log", {Sort(1, 0, below)}, 1, 280, "190/470"},
      {"per volume without a price uses the matrix", {Sort(9, 0, below)}, 9, 280, "190/470"},
      {"the base log at once",
       {Sort(1, 0,
             {{.Pris = 100, .Lengde = 400, .Diam = 100},
              {.Pris = 410, .Lengde = 490, .Diam = 200},
              {.Pris = 90, .Lengde = 300, .Diam = 150}}),
        Sort(1, 0, below)},
       1,
       410,
       "200/490"},
      {"nothing below the base log",
       {Sort(1, 0, {{.Pris = 300, .Lengde = 480, .Diam = 200}})},
       1,
       0,
       "fant ikke pris for sortiment 11 med målemetode 1"},
      {"no entry for the method",
       {Sort(1, 500)},
       5,
       0,
       "fant ikke pris for sortiment 11 med målemetode 5"},
  };
  for (const Case& c : cases) {
    auto price = PriceListForBaseLog(c.sorts, 11, c.method);
    if (c.price == 0) {
      ASSERT_FALSE(price.has_value()) << c.name;
      EXPECT_EQ(price.error().text(), c.dimension) << c.name;
    } else {
      ASSERT_OK(price) << c.name;
      EXPECT_EQ(price->price, c.price) << c.name;
      EXPECT_EQ(price->dimension, c.dimension) << c.name;
    }
  }
  // The caller's dimensions keep their order.
  const SDPriceListSortList sorts = {Sort(1, 0, below)};
  ASSERT_OK(PriceListForBaseLog(sorts, 11, 1));
  // Sorted by diameter the list would start with 180.
  EXPECT_EQ(sorts[0].PrislisteDim[0].Diam, 200);
}

TEST(FilterInactiveTest, KeepsActiveEntries) {
  // Key 2 under Assortments stands between two inactive entries, which both go. Among the species,
  // "Annet lauv" stays because the name is compared with its exact capitals, and key 5 goes for
  // being inactive, not for its name.
  ASSERT_OK_AND_ASSIGN(auto book, ParseJson<SDRetroCodebookAssortment>(R"({
      "Assortments": [{"Key": 1, "Inactive": true}, {"Key": 2}, {"Key": 3, "Inactive": true}],
      "VolumeTables": [{"Key": 1, "Inactive": true}],
      "TreespeciesGrp2s": [{"Key": 1, "Value": "Annet Lauv"}, {"Key": 2, "Value": "Annet lauv"},
                           {"Key": 3, "Value": "Diverse"}, {"Key": 4, "Value": "Gran"},
                           {"Key": 5, "Value": "Bjørk", "Inactive": true}]})"));
  FilterInactive(book);
  ASSERT_EQ(book.Assortments.size(), 1U);
  EXPECT_EQ(book.Assortments[0].Key, 2);
  std::vector<int64_t> species;
  for (const auto& entry : book.TreespeciesGrp2S) species.push_back(entry.Key);
  EXPECT_EQ(species, (std::vector<int64_t>{2, 4}));
  ASSERT_OK_AND_ASSIGN(auto json, ToJson(book));
  // The one volume table was inactive, and an emptied list is written as null, not as [].
  EXPECT_NE(json.find(R"("VolumeTables":null)"), std::string::npos);
}

TEST(IsBadAuthResponseTest, RefusedLoginUnderTheDomain) {
  // The capital letter here, and those in the addresses below, show that both sides are compared
  // in lower case.
  const ScopedSettings settings([](Settings& s) { s.TimberTrade.Domain = "Vsys.example"; });
  struct Case {
    std::string url;
    int status;
    bool bad;
  };
  // Each false row breaks one condition: the status is not 400, a path segment stands between the
  // domain and the token path, the path is no token fetch, or the domain is another.
  const std::vector<Case> cases = {
      {"/100/https://api.vsys.example/api/v1.1/Authorization/Login", 400, true},
      {"/100/https://api.vsys.example/api/v1.1/Authorization/Login", 401, false},
      {"/100/https://retro.VSYS.example/vhx/token", 400, true},
      {"/100/https://retro.vsys.example/api/vhx/token", 400, false},
      {"/100/https://api.vsys.example/rest/ContractorOrder/1", 400, false},
      {"/100/https://other.example/authorization/login", 400, false},
  };
  for (const Case& c : cases) {
    const http::Request request{.url = c.url};
    const http::Response response{.status = c.status};
    EXPECT_EQ(IsBadAuthResponse(&request, &response), c.bad) << c.url << " " << c.status;
  }
  // This address with status 400 is a refused login, so only the null pointer can make the answers
  // below false.
  const http::Request request{.url = cases[0].url};
  const http::Response response{.status = 400};
  EXPECT_FALSE(IsBadAuthResponse(nullptr, &response));
  EXPECT_FALSE(IsBadAuthResponse(&request, nullptr));
}

// The older interface's token is asked for with the user name in the address, and a user name
// may be an e-mail address.
TEST(IsBadAuthResponseTest, TheLogLineShowsNoUserName) {
  const ScopedSettings settings([](Settings& s) { s.TimberTrade.Domain = "vsys.example"; });
  // Has to be in place before the call that logs.
  const fixture::LogCapture logs;
  const http::Request request{.url =
                                  "/100/https://retro.vsys.example/vhx/token?uKari.Nord@skog.no"};
  const http::Response response{.status = 400};
  EXPECT_TRUE(IsBadAuthResponse(&request, &response));
  EXPECT_THAT(logs.Text(), HasSubstr("SD Failed to fetch new SD token from "
                                     "/100/https://retro.vsys.example/vhx/token"));
  // The address is put in lower case before it is logged, so the name is looked for in lower case;
  // the spelling used in the request would be absent even if the query were logged.
  EXPECT_THAT(logs.Text(), Not(HasSubstr("kari.nord")));
}

TEST(IsBadAuthResponseTest, UnsetDomainMatchesNothing) {
  // An empty domain counts as not set. Without that rule it would be found in every address, and
  // this login would match.
  const ScopedSettings settings([](Settings& s) { s.TimberTrade.Domain = ""; });
  const http::Request request{.url = "https://vsys.example/authorization/login"};
  const http::Response response{.status = 400};
  EXPECT_FALSE(IsBadAuthResponse(&request, &response));
}

TEST(PartyAndFiguresTest, Conversions) {
  ASSERT_OK_AND_ASSIGN(auto party, ParseJson<SDMergedParty>(R"({"partyId": "p1", "orgNum": "9",
      "name2": "AS", "countyNum": 3, "countryName": "Norge", "eMail": "a@b.no"})"));
  // Fields absent from the input are written with their defaults: 0, false, null or an empty text.
  // Comparing the whole text also fixes the order and the spelling of the names, which differ from
  // those read in.
  ASSERT_OK_AND_ASSIGN(auto json, ToJson(ToParty(party)));
  EXPECT_EQ(json, R"({"PartyId":"p1","OrgNum":"9","OrgTypeNum":0,"Name":"","Name2":"AS",)"
                  R"("Inactive":false,"InactiveDate":null,"Address":"","ZipCode":"","City":"",)"
                  R"("CountryCode":"","CountryName":"Norge","CountyNum":3,"EMail":"a@b.no"})");

  // Assortment 1 has a contracted volume and a produced volume of 0, and neither counts.
  // Assortment 2 counts by what was shipped to the road, 3 by what was produced, and 4 has no line
  // at all.
  ASSERT_OK_AND_ASSIGN(auto figures, ParseJson<SDKeyFiguresResponse>(R"({"lines": [
      {"assortmentNum": 1, "contractedVolume": 50}, {"assortmentNum": 2, "shippedToRoadVolume": 4},
      {"assortmentNum": 1, "producedVolume": 0}, {"assortmentNum": 3, "producedVolume": 2}]})"));
  EXPECT_FALSE(AssortmentHasProducedOrForwardedVolume(figures, 1));
  EXPECT_TRUE(AssortmentHasProducedOrForwardedVolume(figures, 2));
  EXPECT_TRUE(AssortmentHasProducedOrForwardedVolume(figures, 3));
  EXPECT_FALSE(AssortmentHasProducedOrForwardedVolume(figures, 4));
}

}  // namespace
}  // namespace ovra::rireroro
