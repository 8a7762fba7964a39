/*
 * Checks that the trade system's JSON fills the right members of the record types, and that the
 * purchase order rules clean up organization numbers and periods. The record tests parse small
 * literals with ParseJson and look at members, and in places write records back with ToJson to see
 * which keys appear. The rules test builds its records directly and uses a fixed clock, so its
 * outcome does not depend on the day it runs. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/oqtime/fake_clock.h"
#include "base/oqtime/zone.h"
#include "base/value/json.h"
#include "rireroro/records/additional_fields.h"
#include "rireroro/records/codebook_entries.h"
#include "rireroro/records/contractor_orders.h"
#include "rireroro/records/key_figures.h"
#include "rireroro/records/order_list.h"
#include "rireroro/records/parties.h"
#include "rireroro/records/price_lists.h"
#include "rireroro/records/production.h"
#include "rireroro/records/purchase_order_rules.h"
#include "rireroro/records/purchase_orders.h"
#include "rireroro/records/resale.h"
#include "rireroro/records/supply_points.h"
#include "testing/check/check.h"

namespace ovra::rireroro {
namespace {

// The trade system's spelling of keys that differ from the members, and the keys that are left
// out when empty.
TEST(PurchaseOrderRecords, KeysAreTheTradeSystems) {
  // Several keys here differ from the members they fill: PurchaseLine goes to Products, Deleted to
  // Delete, and SubstractShareCapital to SubtractShareCapital. The spellings Substract and
  // Treespeices are the keys themselves, so tidying them up here would leave those members
  // unfilled.
  const std::string json = R"({
    "SupplyPoint": [{"HeadId": "h1", "GroupId": "g1", "PickupPoint": {"GeopositionId": "p1",
                     "Latitude": 60.5}}],
    "PurchaseLine": [{"HeadId": "h1", "LineId": "l1", "Deleted": true, "ModifiedLocally": true,
                      "ExtDeliveryScheduleList": [{"PeriodStart": 202401, "ConnectedSalesorders":
                          [{"BuyerOrgNum": "123"}], "PurchaseDeliveryScheduleId": "d1"}],
                      "ExtEUWoodTypeList": [{"TreespeicesGrp2Num": 3}]}],
    "PurchaseHeadId": "h1", "SubstractShareCapital": 1.5, "OrderNum": 7})";
  ASSERT_OK_AND_ASSIGN(auto order, ParseJson<SDExtPurchaseOrder>(json));
  EXPECT_EQ(order.PurchaseHeadID, "h1");
  EXPECT_EQ(order.SubtractShareCapital, 1.5);
  // Asserted rather than expected, because the next line indexes element 0, which is undefined on
  // an empty vector.
  ASSERT_EQ(order.SupplyPoints.size(), 1U);
  EXPECT_EQ(order.SupplyPoints[0].PickupPoint.GeoPositionID, "p1");
  ASSERT_EQ(order.Products.size(), 1U);
  const auto& line = order.Products[0];
  EXPECT_EQ(line.Delete, true);
  EXPECT_TRUE(line.ModifiedLocally);
  ASSERT_EQ(line.DeliveryScheduleList.size(), 1U);
  // The at(0) calls throw on an empty list, so a lost element fails the test instead of reading
  // out of bounds.
  EXPECT_EQ(line.DeliveryScheduleList[0].ConnectedSalesOrders.at(0).BuyerOrgNum, "123");
  EXPECT_EQ(line.ExtEUWoodTypeList.at(0).TreeSpeciesGrp2Num, 3);

  // A key written under one spelling and read under another would lose its value on this second
  // pass, and the two texts would differ. A value already lost in the first parse would not show
  // here, which is why the members are checked above.
  ASSERT_OK_AND_ASSIGN(auto again, ParseJson<SDExtPurchaseOrder>(ToJson(order).value()));
  EXPECT_EQ(ToJson(again).value(), ToJson(order).value());

  // Absent optionals are null, except those that are left out.
  SDExtPurchaseOrder empty;
  // With no line in the order, the searches for Deleted and ModifiedLocally would find nothing
  // whatever the line's own rules were.
  empty.Products.emplace_back();
  ASSERT_OK_AND_ASSIGN(auto text, ToJson(empty));
  EXPECT_NE(text.find(R"("BuyerName":null)"), std::string::npos);
  // The quotes are part of each search text, so a longer key that merely contains one of these
  // names does not count as a match.
  for (const char* left_out :
       {"\"OrderNum\"", "\"OrderDate\"", "\"Deleted\"", "\"ModifiedLocally\"",
        "\"RequiresRelaying\"", "\"PurchaseDeliveryScheduleId\""}) {
    EXPECT_EQ(text.find(left_out), std::string::npos) << left_out;
  }
}

TEST(TradeRecords, ReadTheirKeys) {
  ASSERT_OK_AND_ASSIGN(auto order, ParseJson<SDContractorOrder>(R"({"orderId": "o1",
      "serviceItemNum": 2, "order": {"sellerParty": {"orgNum": "999"}}, "deleted": true})"));
  EXPECT_EQ(order.OrderID, "o1");
  EXPECT_EQ(order.ServiceItemNum, kServiceItemForwarding);
  EXPECT_EQ(order.Order.SellerParty.OrgNum, "999");

  ASSERT_OK_AND_ASSIGN(auto row, ParseJson<SDContractorOrderSearchResultRow>(
                                     R"({"orderId": "o2", "muniNum": "0301", "headId": "h"})"));
  // The municipality number stays text. Turned into a number, 0301 would become 301 and lose its
  // leading zero.
  EXPECT_EQ(row.MuniNum, Value("0301"));

  ASSERT_OK_AND_ASSIGN(auto details, ParseJson<SDPriceListDetails>(R"({"PriselistNum": 4,
      "PricelistAssortments": [{"AssortmentNum": 11, "MeasuringMethod": 9, "Price": 300.5,
      "PricelistDimensions": [{"Price": 1, "Length": 490, "Diameter": 200}]}]})"));
  EXPECT_EQ(details.PriseListNum, 4);
  const auto& sort = details.PriceListAssortments.at(0);
  // The members Sortnr, MMetnr, PrislisteDim and Lengde are filled from AssortmentNum,
  // MeasuringMethod, PricelistDimensions and Length.
  EXPECT_EQ(sort.Sortnr, 11);
  EXPECT_EQ(sort.MMetnr, 9);
  EXPECT_EQ(sort.PrislisteDim.at(0).Lengde, 490);

  ASSERT_OK_AND_ASSIGN(auto book, ParseJson<SDRetroCodebookAssortment>(
                                      R"({"TreespeciesGrp2s": [{"Key": 1, "Value": "Gran"}]})"));
  EXPECT_EQ(book.TreespeciesGrp2S.at(0).Value, "Gran");
  // Assortments was not in the input, and writing the record back gives the key with null rather
  // than dropping it.
  EXPECT_NE(ToJson(book).value().find(R"("Assortments":null)"), std::string::npos);

  ASSERT_OK_AND_ASSIGN(auto figures, ParseJson<SDKeyFiguresResponse>(
                                         R"({"lines": [{"assortmentNum": 3, "producedVolume": 5,
                                         "measuredVolume": 1.25}]})"));
  EXPECT_EQ(figures.Lines.at(0).ProducedVolume, 5);

  ASSERT_OK_AND_ASSIGN(auto party, ParseJson<SDMergedParty>(R"({"partyId": "p", "countyNum": 3,
      "VsysSellerList": [{"partyVSYSNum": 8}], "Departments": [{"DepartmentNum": 2}]})"));
  EXPECT_EQ(party.VsysSellerList.at(0).PartyVSYSNum, 8);
  EXPECT_EQ(party.Departments.at(0).DepartmentNum, 2);

  ASSERT_OK_AND_ASSIGN(auto resale, ParseJson<SDPurchaseResale>(R"([{"PurchaseHeadId": "h",
      "PurchaseOrderDeliveryScheduleList": [{"Period": 202401, "Shipments": [{"Title": "Ukoblet",
      "ShipmentDeliverySourceList": [{"chain": [1, 2]}]}]}]}])"));
  const auto& shipment = resale.at(0).PurchaseOrderDeliveryScheduleList.at(0).Shipments.at(0);
  EXPECT_EQ(shipment.Title, kUnconnectedShipmentTitle);
  // The raw JSON keeps its structure but not its spacing: the input has spaces after the colon and
  // the comma, the kept text has none.
  EXPECT_EQ(shipment.ShipmentDeliverySourceList.text, R"([{"chain":[1,2]}])");

  ASSERT_OK_AND_ASSIGN(auto totals, ParseJson<SDTotalShippedToRoadMessages>(
                                        R"([{"geoPositionId": "g", "totalVolume": 2.5}])"));
  EXPECT_EQ(totals.at(0).GeoPositionID, "g");
  ASSERT_OK_AND_ASSIGN(auto sent, ToJson(SDPostShippedToRoadMessage{.Volume = 3}));
  EXPECT_NE(sent.find(R"("volume":3)"), std::string::npos);
  EXPECT_EQ(ToJson(totals.at(0)).value().find("NextBuyerVsysName"), std::string::npos);

  ASSERT_OK_AND_ASSIGN(auto orders, ParseJson<OrdersEntry>(R"([{"OrderId": "o", "OrgNum": "1"}])"));
  // The extra parentheses keep the macro from splitting the braced initializer at its comma.
  EXPECT_EQ(orders, (OrdersEntry{{"o", "1"}}));

  ASSERT_OK_AND_ASSIGN(auto signer, ToJson(CoSigner{.Email = "a@b.no"}));
  // The whole text is compared, so this also shows that nothing but the email is written when only
  // the email is set.
  EXPECT_EQ(signer, R"({"email":"a@b.no"})");
}

}  // namespace
}  // namespace ovra::rireroro

namespace ovra::rireroro {
namespace {

TEST(PurchaseOrderRules, NumbersLoseTheirSpacesAndPeriodsTheirPast) {
  // Makes 202603 the current period: the year times 100 plus the month.
  FakeClock clock(oqtime::Date(2026, 3, 15, 12));
  // A no-break space, a plain space and a tab are mixed in, so stripping only ordinary spaces
  // would not give 911222333. The escape takes exactly four hex digits, so the 222 after it is
  // part of the number.
  SDExtPurchaseLine line{.MPartyOrgNum = "911\u00a0222 333\t", .PeriodStart = 202512};
  // This schedule lies wholly in the past, while the next one starts in the current period and
  // ends in a later one.
  line.DeliveryScheduleList.push_back({.ConnectedSalesOrders = {{.BuyerOrgNum = " 1 2 "}},
                                       .PeriodStart = 202601,
                                       .PeriodStop = 202602});
  line.DeliveryScheduleList.push_back({.PeriodStart = 202603, .PeriodStop = 202712});
  // The order holds a copy of the line, so normalizing the order leaves the line itself untouched
  // for the period check further down.
  SDExtPurchaseOrder order{.Products = {line}, .BuyerOrgNum = "9 8"};
  NormalizeOrgNumsForVsys(order);
  EXPECT_EQ(order.BuyerOrgNum, "98");
  // A missing number stays missing and does not become an empty string.
  EXPECT_EQ(order.SellerOrgNum, std::nullopt);
  EXPECT_EQ(order.Products[0].MPartyOrgNum, "911222333");
  EXPECT_EQ(order.Products[0].DeliveryScheduleList[0].ConnectedSalesOrders[0].BuyerOrgNum, "12");

  MakeSurePeriodsAreCurrent(line, clock);
  // Past periods are raised to the current one: 202512 becomes 202603. In the first schedule both
  // 202601 and 202602 become 202603, so the stop does not end up before the start. The later stop
  // 202712 is left alone.
  EXPECT_EQ(line.PeriodStart, 202603);
  EXPECT_EQ(line.DeliveryScheduleList[0].PeriodStart, 202603);
  EXPECT_EQ(line.DeliveryScheduleList[0].PeriodStop, 202603);
  EXPECT_EQ(line.DeliveryScheduleList[1].PeriodStop, 202712);

  // The type is spelled out because a range-for cannot deduce it from nested braces. The accepted
  // ph-1 shows that an ID need not have the form of a GUID.
  for (const auto& [id, valid] : std::initializer_list<std::pair<std::string, bool>>{
           {"", false},
           {"00000000-0000-0000-0000-000000000000", false},
           {"ph-1", true},
           {"7c100000-2b3d-4e5f-9a8b-1c2d3e4f5a6b", true}}) {
    EXPECT_EQ(HasValidHeadID({.PurchaseHeadID = id}), valid) << id;
  }
}

}  // namespace
}  // namespace ovra::rireroro
