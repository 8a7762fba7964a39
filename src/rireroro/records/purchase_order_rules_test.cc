/*
 * Checks the purchase order rules by calling them on small records built in memory. The comparison
 * of change times and the conversion of job assignments run through tables of cases, and both also
 * capture the log, since a bad input there shows up as a message as well as a result. The document
 * names and the search for a sales line are checked with single examples.
 */
#include <gtest/gtest.h>

#include "model/records/job_records.h"
#include "rireroro/records/purchase_order_rules.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::rireroro {
namespace {

// Sets nothing but the change time, so a case's outcome cannot depend on another field.
SDExtPurchaseLine Modified(std::optional<std::string> when) {
  SDExtPurchaseLine line;
  line.LastModified = std::move(when);
  return line;
}

TEST(PurchaseRules, ALineIsNewerOnlyByALaterTime) {
  // Created before the comparisons so that it is in place when the unreadable time is logged; the
  // last check reads it.
  const fixture::LogCapture log;
  const struct {
    std::optional<std::string> a, b;
    bool after;
  } cases[] = {
      {"2026-03-01T10:00:01", "2026-03-01T10:00:00", true},
      {"2026-03-01T10:00:00.900Z", "2026-03-01T10:00:00", false},  // Fractions do not count.
      {"2026-03-01T10:00:00", "2026-03-01T10:00:00", false},
      {std::nullopt, "2026-03-01T10:00:00", false},
      {"2026-03-01T10:00:00", std::nullopt, false},
      {"yesterday", "2026-03-01T10:00:00", false},
      {"2026-03-01T10:00:00", "yesterday", true},  // The unreadable time is the zero time.
  };
  for (const auto& c : cases) {
    // A missing time is printed as "-", which identifies the failing case in the output.
    EXPECT_EQ(ModifiedAfter(Modified(c.a), Modified(c.b)), c.after)
        << c.a.value_or("-") << " " << c.b.value_or("-");
  }
  EXPECT_NE(log.Text().find("Unable to parse modified after yesterday"), std::string::npos);
}

TEST(PurchaseRules, NamesAndNumbersForDocuments) {
  SDExtPurchaseOrder head;
  EXPECT_EQ(GetOrderNum(head), "uten nr");
  EXPECT_EQ(SellerNameForPDFs(head), "");
  head.OrderNum = 1234;
  head.SellerName = "  Skog  og/Tre: AS? ";
  EXPECT_EQ(GetOrderNum(head), "1234");
  // The doubled space gives a single underscore and the outer blanks give none. The colon and the
  // blank after it give one each, hence two before AS, and the question mark gives the last.
  EXPECT_EQ(SellerNameForPDFs(head), "SKOG_OG_TRE__AS_");
  // A raw string, so the quote and the backslash need no escapes. Ten characters go in and ten
  // underscores come out.
  EXPECT_EQ(sanitizeFileName(R"(<>:"/\|?*%)"), "__________");
  EXPECT_EQ(sanitizeFileName("  plain name "), "plain name");
}

TEST(PurchaseRules, TheSalesOrderLineOfAShipment) {
  SDExtSalesOrder order;
  order.Lines.push_back({.LineID = "a", .AssortmentNum = 1, .PriceListNum = 9});
  order.Lines.push_back({.LineID = "b", .AssortmentNum = 2, .PriceListNum = 9});
  // Has the same price list and assortment as line "b", so the expectation of "b" shows that the
  // earlier line wins. Line "a" shares just the price list and must be passed over.
  order.Lines.push_back({.LineID = "c", .AssortmentNum = 2, .PriceListNum = 9});
  SDFindSaleOrdersForPurchaseResaleShipment shipment;
  shipment.AssortmentNum = 2;
  shipment.PricelistNum = 9;
  EXPECT_EQ(OrderLineForShipment(order, shipment)->LineID, "b");
  shipment.PricelistNum = 8;
  EXPECT_FALSE(OrderLineForShipment(order, shipment).has_value());
}

TEST(PurchaseRules, AJobAssignmentAsAContractorOrder) {
  const fixture::LogCapture log;
  model::OQPJobAssignment assignment;
  assignment.P_GLOBALID = "g-1";
  assignment.P_SERVICEORDERID = "so-1";
  assignment.JOBNUMBER = 77;
  assignment.JOBNAME = "Hogst ved vannet";
  assignment.PLANNERORGNUM = "910000001";
  assignment.PLANNERORGNAME = "Planlegger AS";
  assignment.P_WORKTEAMORGNUM = "910000002";
  assignment.WORKTEAMORGNAME = "Lag AS";
  assignment.OWNERSHIPMARK = "EM";
  // Covers each known role, the combined one and an unknown one, which must give 0 and not stop
  // the conversion.
  for (const auto& [type, item] : std::vector<std::pair<std::string, int64_t>>{
           {"hogst", 1}, {"lass", 2}, {"hogst+lass", 3}, {"rydding", 0}}) {
    assignment.JOBTYPE = type;
    const SDContractorOrder order = ToContractorOrder(assignment);
    EXPECT_EQ(order.ServiceItemNum, item) << type;
    EXPECT_EQ(order.OrderID, "g-1");
    EXPECT_EQ(order.Order.OrderID, "g-1");
    EXPECT_EQ(order.Order.ServiceOrderID, "so-1");
    EXPECT_EQ(order.ServiceOrderID, "so-1");
    EXPECT_EQ(order.Order.OrderNum, 77);
    EXPECT_EQ(order.Order.OrderTypeNum, 4);
    EXPECT_EQ(order.Order.OrderStatusNum, 2);
    EXPECT_EQ(order.Order.Message, "Hogst ved vannet");
    EXPECT_EQ(order.Order.BuyerParty.Name, "Planlegger AS");
    EXPECT_EQ(order.Order.SellerParty.OrgNum, "910000002");
    EXPECT_EQ(order.OwnershipMark, "EM");
    // The assignment gives no volume, so the default has to come through unchanged.
    EXPECT_EQ(order.Volum, 0);
  }
  // The message comes from the last case of the loop; the number 0 alone would not show that the
  // role was reported as unknown.
  EXPECT_NE(log.Text().find("Unknown job role rydding"), std::string::npos);
}

}  // namespace
}  // namespace ovra::rireroro
