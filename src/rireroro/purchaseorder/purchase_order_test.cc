/*
 * Tests the order, line, property number and resale rules on values built by hand, apart from the
 * resale elements, which are parsed from JSON. Several tests change one object step by step, so a
 * check depends on the assignments above it and cannot be moved freely. The organisation and
 * property number rules are run on both the current head and the old one, since the two must
 * answer alike.
 */
#include "rireroro/purchaseorder/purchase_order.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/value/json.h"
#include "rireroro/purchaseorder/old_form.h"
#include "testing/check/check.h"

namespace ovra::purchaseorder {
namespace {

// Fills the outer OrderID, the one that GetContractorOrderId answers and SetHeadId leaves alone.
rireroro::SDContractorOrder Contractor(std::string id, int64_t item) {
  rireroro::SDContractorOrder order;
  order.OrderID = std::move(id);
  order.ServiceItemNum = item;
  return order;
}

TEST(SDPurchaseOrderTest, IdsReachEveryPart) {
  SDPurchaseOrder order;
  order.Head.Products.resize(2);
  order.Head.SupplyPoints.resize(2);
  // The item numbers matter: 2 is passed over as forwarding, so the answer is b, the first of the
  // other two in list order.
  order.ContractorOrders = {Contractor("a", 2), Contractor("b", 3), Contractor("c", 1)};
  order.SetHeadId("h9");
  order.SetBuyerOrgNum("911");
  EXPECT_EQ(order.Head.PurchaseHeadID, "h9");
  EXPECT_EQ(order.Head.BuyerOrgNum, "911");
  for (const auto& line : order.Head.Products) EXPECT_EQ(line.HeadID, "h9");
  for (const auto& point : order.Head.SupplyPoints) EXPECT_EQ(point.HeadID, "h9");
  for (const auto& contractor : order.ContractorOrders) {
    EXPECT_EQ(contractor.Order.OrderID, "h9");
    EXPECT_EQ(contractor.Order.BuyerParty.OrgNum, "911");
  }
  // The forwarding order is skipped; a combined one harvests too.
  EXPECT_EQ(order.GetContractorOrderId(), "b");
  order.ContractorOrders = {Contractor("a", 2)};
  EXPECT_EQ(order.GetContractorOrderId(), std::nullopt);

  EXPECT_FALSE(order.HasOrderNum());
  // A present 0 must count as no number, just like an absent one.
  order.Head.OrderNum = 0;
  EXPECT_FALSE(order.HasOrderNum());
  order.Head.OrderNum = 4711;
  EXPECT_TRUE(order.HasOrderNum());
  EXPECT_TRUE(order.HasHeadIdOrOrderNum("h9"));
  EXPECT_TRUE(order.HasHeadIdOrOrderNum("4711"));
  // 471 is the start of 4711, so this fails if the comparison ever accepts a prefix.
  EXPECT_FALSE(order.HasHeadIdOrOrderNum("471"));

  EXPECT_FALSE(order.IsActivated());
  order.Head.HeadStatusNum = 1;
  EXPECT_FALSE(order.IsActivated());
  order.Head.HeadStatusNum = 2;
  EXPECT_TRUE(order.IsActivated());
}

TEST(PurchaseLinesTest, Rules) {
  SDExtPurchaseLines lines(3);
  lines[0].LineNum = 1;
  // The third line stays without a number and must not disturb the highest, 5.
  lines[1].LineNum = 5;
  EXPECT_EQ(NextValidLineNum(lines), 6);
  EXPECT_EQ(NextValidLineNum({}), 1);
  EXPECT_EQ(NextValidLineNum(SDExtPurchaseLines(2)), 1);
  // One above this would overflow, so the answer is none.
  lines[1].LineNum = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(NextValidLineNum(lines), std::nullopt);

  EXPECT_FALSE(HasDeletes(lines));
  lines[2].Delete = false;
  EXPECT_FALSE(HasDeletes(lines));
  lines[2].Delete = true;
  EXPECT_TRUE(HasDeletes(lines));

  // 202403 stands in two lines and comes out once; 202401 is listed after it and comes out first.
  lines[0].DeliveryScheduleList = {{.PeriodStart = 202403},
                                   {.Inactive = true, .PeriodStart = 202401}};
  lines[1].DeliveryScheduleList = {{.PeriodStart = 202403}};
  EXPECT_EQ(AllPeriodStarts(lines), (std::vector<int64_t>{202401, 202403}));

  SDExtPurchaseLine line;
  EXPECT_TRUE(IsModifiedLocally(&line));  // Never stored by the trade system.
  line.RowVersion = "";
  EXPECT_TRUE(IsModifiedLocally(&line));
  EXPECT_FALSE(HasRowVersion(&line));
  line.RowVersion = "AAAA";
  EXPECT_FALSE(IsModifiedLocally(&line));
  line.ModifiedLocally = true;
  EXPECT_TRUE(IsModifiedLocally(&line));
  // The absent line counts as modified, while the three questions below answer false for it.
  EXPECT_TRUE(IsModifiedLocally(nullptr));
  EXPECT_FALSE(IsDeleteSet(nullptr));
  EXPECT_FALSE(HasRowVersion(nullptr));
  EXPECT_FALSE(IsInactiveSet(nullptr));
  line.Inactive = true;
  EXPECT_TRUE(IsInactiveSet(&line));
}

TEST(PurchaseHeadTest, SellerOrgNumAndPropertyNumber) {
  struct Case {
    std::optional<std::string> org_num;
    bool numeric;
  };
  // Each text is judged by its digits alone, so the first two both pass as 999888777, and all
  // zeros fail because 0 is not above 0.
  const std::vector<Case> cases = {
      {"999 888 777", true},
      {"NO999888777MVA", true},
      {"000 000 000", false},
      {"abc", false},
      {"", false},
      {std::nullopt, false},
      {std::string(30, '9'), false},  // Too many digits for a number.
  };
  for (const Case& c : cases) {
    SDExtPurchaseOrder head;
    head.SellerOrgNum = c.org_num;
    EXPECT_EQ(HasNumericSellerOrgNum(head), c.numeric) << c.org_num.value_or("<absent>");
    SDPurchaseHead old;
    old.SellerOrgNum = c.org_num;
    EXPECT_EQ(HasNumericSellerOrgNum(old), c.numeric) << c.org_num.value_or("<absent>");
  }

  SDExtPurchaseOrder head{.GridNum = 12, .HoldingNum = 3};
  EXPECT_EQ(Gbnr(head), std::nullopt);
  head.MuniNum = 301;
  EXPECT_EQ(Gbnr(head), (model::GBNR{.Knr = "0301", .Gnr = 12, .Bnr = 3}));
  head.MuniNum = 1101;
  EXPECT_EQ(Gbnr(head)->Knr, "1101");

  SDPurchaseHead old;
  // Sets the old head from plain numbers and reads them back, with the same leading 0.
  SetGbnr(old, 301, 12, 3);
  EXPECT_EQ(Gbnr(old), (model::GBNR{.Knr = "0301", .Gnr = 12, .Bnr = 3}));
}

TEST(ResaleTest, ConnectionsAndTexts) {
  // The first schedule has the title in lower case and a sales order id, so it offers no
  // connection by title or by id. In the second, s2 is connected, and s3 has the exact title and
  // no id.
  ASSERT_OK_AND_ASSIGN(auto resale, ParseJson<rireroro::SDPurchaseResale>(R"([{
      "AssortmentNum": 11, "AssortmentName": "Sagtømmer gran", "Vol": 300,
      "PurchaseOrderDeliveryScheduleList": [
          {"Period": 202401, "Vol": 100, "VolSource": 90,
           "Shipments": [{"ShipmentId": "s1", "Title": "ukoblet", "SODeliveryScheduleId": "x",
                          "VolReadyToShip": 4}]},
          {"Period": 202402, "Vol": 200, "VolSource": 150,
           "Shipments": [{"ShipmentId": "s2", "SODeliveryScheduleId": "y", "VolReadyToShip": 5},
                         {"ShipmentId": "s3", "Title": "Ukoblet", "VolReadyToShip": 6}]}]},
      {"AssortmentNum": 12}])"));
  const auto& element = resale[0];
  EXPECT_EQ(Title(element), "11 Sagtømmer gran");
  EXPECT_EQ(Title(resale[1]), "12");
  // The element has a volume but no VolSource, which is shown as 0.
  EXPECT_EQ(AllocatedVolume(element), "300 (0)");
  EXPECT_EQ(AllocatedVolume(resale[1]), "0 (0)");

  const auto* schedule = ElementForNewConnection(element);
  ASSERT_NE(schedule, nullptr);
  EXPECT_EQ(schedule->Period, 202402);
  EXPECT_EQ(ShipmentForNewConnection(*schedule)->ShipmentID, "s3");
  EXPECT_EQ(ShipmentForNewConnection(element.PurchaseOrderDeliveryScheduleList[0]), nullptr);
  EXPECT_EQ(ElementForNewConnection(resale[1]), nullptr);

  EXPECT_TRUE(CanCreateNewConnections(*schedule));
  EXPECT_FALSE(CanCreateNewConnections(element.PurchaseOrderDeliveryScheduleList[0]));
  // 5 from s2 and 6 from s3: connected shipments count as well.
  EXPECT_EQ(VolumeReadyForTransport(*schedule), 11);
  EXPECT_EQ(AllocatedVolume(*schedule), "200 (150)");
}

}  // namespace
}  // namespace ovra::purchaseorder
