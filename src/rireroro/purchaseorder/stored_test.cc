/*
 * Tests the reading of stored orders from JSON texts in the current and the old form. The current
 * form must come back byte for byte; the old one is checked field by field after conversion, since
 * some values move, some change and some are dropped. Converted bytes are read a second time to
 * show that they are stable. The remaining cases cover bad members, missing parts, zeros that
 * stand for no choice, and documents that must fail.
 */
#include "rireroro/purchaseorder/stored.h"

#include <gtest/gtest.h>

#include <string>

#include "base/value/json.h"
#include "rireroro/purchaseorder/old_form.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::purchaseorder {
namespace {

// Has no resale member, which is what makes it current. The spaces and line breaks count too, as
// the bytes are compared whole.
constexpr std::string_view kCurrent = R"({"head": {"PurchaseHeadId": "h1", "OrderNum": 12,
    "PurchaseLine": [{"LineNum": 1, "ExtDeliveryScheduleList": [{"PeriodStart": 202403}]}]},
    "contractorOrders": [{"orderId": "c1", "serviceItemNum": 1}],
    "additionalFields": {"productiveForestArea": 40}})";

// Some values are given twice with different contents to show which one wins: LoggingTypeNum is 9
// in the head and 2 in the environment, and SellerOrgNum stands under both head and products.
// Others, such as BuyerPartyVSYSIntNum, are there to show that they are not carried over.
constexpr std::string_view kOld = R"({
  "head": {"PurchaseHeadId": "h2", "MuniNum": 301, "MuniName": "Oslo", "GridNum": 5,
           "HoldingNum": 7, "DiligenceReview": false, "SellerOrgNum": "NO 999 888 777",
           "SellerZipCode": "0150", "BuyerPartyVSYSIntNum": 44, "LoggingTypeNum": 9,
           "AutosendEDoc": true},
  "products": {"SellerOrgNum": "1", "LineList": [
      {"HeadId": "h2", "LineId": "l1", "LineNum": 2, "AssortmentNum": 11, "Vol": 300,
       "MPointNumDescription": "Skogsbilv.", "SettlementMMethodDescription": "FMB",
       "DeliveryScheduleList": [
           {"PurchaseLineId": "l1", "PeriodStart": 202403, "PeriodStop": 0, "Vol": 100},
           {"PurchaseLineId": "l1", "PeriodStart": 202401, "PeriodStop": 5, "Vol": 200,
            "Add": true}],
       "EUWoodTypeList": [{"TreespeicesGrp2Num": 2}]}]},
  "settlement": {"SubstractShareCapital": 2.5, "ContractDate": "2024-01-02", "CurrencyCode": "SEK"},
  "transport": {"RoadContactDay": "day", "HeadStatusNum": 4},
  "environment": {"CertificationNum": 3, "LoggingTypeNum": 2},
  "resale": [{"PurchaseHeadId": "h2", "AssortmentNum": 11}],
  "contractorOrders": [{"orderId": "c2", "serviceItemNum": 2}],
  "additionalFields": {"isForestOwnerSelfactive": true}})";

TEST(PoFromBytesTest, CurrentFormKeepsItsBytes) {
  ASSERT_OK_AND_ASSIGN(auto stored, PoFromBytes(kCurrent));
  EXPECT_EQ(stored.bytes, kCurrent);
  EXPECT_EQ(stored.order.Head.PurchaseHeadID, "h1");
  EXPECT_EQ(stored.order.Head.Products.at(0).DeliveryScheduleList.at(0).PeriodStart, 202403);
  EXPECT_EQ(stored.order.GetContractorOrderId(), "c1");
  // The 40 of a free field is read as a floating-point value, so the expected Value is built from
  // 40.0.
  EXPECT_EQ(stored.order.AdditionalFields.at("productiveForestArea"), Value(40.0));
}

TEST(PoFromBytesTest, OldFormIsConverted) {
  ASSERT_OK_AND_ASSIGN(auto stored, PoFromBytes(kOld));
  const SDExtPurchaseOrder& head = stored.order.Head;
  EXPECT_EQ(head.PurchaseHeadID, "h2");
  // The old document says false, yet the converted head must say true.
  EXPECT_TRUE(head.DiligenceReview);
  EXPECT_EQ(head.MuniName, "Oslo");
  EXPECT_EQ(head.Municipality, "Oslo");
  EXPECT_EQ(head.SellerZipCode, "0150");
  EXPECT_EQ(head.SellerOrgNum, "NO 999 888 777");
  EXPECT_TRUE(head.AutosendEDoc);
  EXPECT_EQ(head.BuyerPartyVSYSIntNum, std::nullopt);
  // The settlement gave 2.5, but it is not carried over.
  EXPECT_EQ(head.SubtractShareCapital, std::nullopt);
  EXPECT_EQ(head.CurrencyCode, std::nullopt);  // The settlement's is not the head's.
  EXPECT_EQ(head.ContractDate, "2024-01-02");
  EXPECT_EQ(head.RoadContactDay, "day");
  EXPECT_EQ(head.HeadStatusNum, std::nullopt);
  EXPECT_EQ(head.CertificationNum, 3);
  EXPECT_EQ(head.LoggingTypeNum, 2);  // The environment's, not the head's.
  EXPECT_TRUE(head.SupplyPoints.empty());
  EXPECT_EQ(Gbnr(head), (model::GBNR{.Knr = "0301", .Gnr = 5, .Bnr = 7}));

  ASSERT_EQ(head.Products.size(), 1U);
  const SDExtPurchaseLine& line = head.Products[0];
  EXPECT_EQ(line.LineID, "l1");
  EXPECT_EQ(line.Vol, 300);
  EXPECT_EQ(line.PeriodStart, 0);  // A plain value becomes a present one.
  EXPECT_EQ(line.MPointDescription, "Skogsbilv.");
  EXPECT_EQ(line.SettlementMMetDescription, "FMB");
  EXPECT_EQ(line.ExtEUWoodTypeList.at(0).TreeSpeciesGrp2Num, 2);
  // Stays false although one schedule is marked Add.
  EXPECT_FALSE(line.ModifiedLocally);
  ASSERT_EQ(line.DeliveryScheduleList.size(), 2U);
  // A stop of 0 becomes absent, while 5 is kept.
  EXPECT_EQ(line.DeliveryScheduleList[0].PeriodStop, std::nullopt);
  EXPECT_EQ(line.DeliveryScheduleList[1].PeriodStop, 5);
  // The schedules keep their stored order, 202403 first; the sorting is done by AllPeriodStarts.
  EXPECT_EQ(AllPeriodStarts(head.Products), (std::vector<int64_t>{202401, 202403}));

  EXPECT_EQ(stored.order.ContractorOrders.at(0).OrderID, "c2");
  EXPECT_EQ(stored.order.AdditionalFields.at("isForestOwnerSelfactive"), Value(true));

  // The bytes are the converted order, which reads back as current.
  EXPECT_EQ(stored.bytes, ToJson(stored.order).value());
  // The converted text has no top-level resale member, so this pass takes the current path and
  // must hand the bytes back unchanged.
  ASSERT_OK_AND_ASSIGN(auto again, PoFromBytes(stored.bytes));
  EXPECT_EQ(again.bytes, stored.bytes);
}

// A member of an unexpected kind costs only itself, wherever it stands.
TEST(PoFromBytesTest, OldFormSkipsABadMember) {
  // Must exist before PoFromBytes runs, since the log lines checked below are written there.
  const fixture::LogCapture logs;
  ASSERT_OK_AND_ASSIGN(auto stored, PoFromBytes(R"({
      "head": {"SellerZipCode": 150, "PurchaseHeadId": "h3", "SellerName": "Skog AS"},
      "transport": "by road",
      "products": {"LineList": [{"LineNum": 1, "AssortmentNum": 20}]},
      "environment": {"LoggingTypeNum": 4},
      "resale": null})"));
  const SDExtPurchaseOrder& head = stored.order.Head;
  EXPECT_EQ(head.PurchaseHeadID, "h3");
  EXPECT_EQ(head.SellerName, "Skog AS");
  // The number 150 cannot be read as text, so the field keeps its empty default while its
  // neighbours are read.
  EXPECT_EQ(head.SellerZipCode, "");
  EXPECT_EQ(head.RoadContactDay, std::nullopt);
  ASSERT_EQ(head.Products.size(), 1U);
  EXPECT_EQ(head.Products[0].AssortmentNum, 20);
  EXPECT_EQ(head.LoggingTypeNum, 4);

  // Both bad members are logged, and the document, which names the seller, is not.
  const std::string text = logs.Text();
  // The spelling must match the log text in stored.cc letter for letter.
  EXPECT_NE(text.find("Unable to unmarhal old PO: "), std::string::npos) << text;
  EXPECT_NE(text.find("SellerZipCode"), std::string::npos) << text;
  EXPECT_NE(text.find("transport"), std::string::npos) << text;
  EXPECT_NE(text.find("Converted old PO into new PO for old "), std::string::npos) << text;
  EXPECT_EQ(text.find("Skog AS"), std::string::npos) << text;
}

TEST(PoFromBytesTest, MissingPartsReadAsEmpty) {
  // A null resale is enough to mark the old form, so the values below come from defaults and the
  // conversion.
  ASSERT_OK_AND_ASSIGN(auto stored, PoFromBytes(R"({"resale": null})"));
  EXPECT_TRUE(stored.order.Head.DiligenceReview);
  EXPECT_EQ(stored.order.Head.SellerZipCode, "");
  EXPECT_EQ(stored.order.Head.LoggingTypeNum, std::nullopt);
  EXPECT_TRUE(stored.order.Head.Products.empty());
  EXPECT_NE(stored.bytes.find(R"("SupplyPoint":[])"), std::string::npos);
}

// The old environment kept 0 for a logging type never chosen. No logging type is 0, so the order
// has none, and the order rules can still derive one or give it the fallback.
TEST(PoFromBytesTest, OldFormWithoutALoggingTypeHasNone) {
  // Absent, null and 0 all end as no logging type; the last case shows that a real number passes
  // through.
  const std::pair<std::string_view, std::optional<int64_t>> cases[] = {
      {R"({"resale": []})", std::nullopt},
      {R"({"resale": [], "environment": null})", std::nullopt},
      {R"({"resale": [], "environment": {"CertificationNum": 3}})", std::nullopt},
      {R"({"resale": [], "environment": {"LoggingTypeNum": 0}})", std::nullopt},
      {R"({"resale": [], "environment": {"LoggingTypeNum": null}})", std::nullopt},
      {R"({"resale": [], "environment": {"LoggingTypeNum": 2}})", 2},
  };
  for (const auto& [bytes, logging_type] : cases) {
    ASSERT_OK_AND_ASSIGN(auto stored, PoFromBytes(bytes));
    EXPECT_EQ(stored.order.Head.LoggingTypeNum, logging_type) << bytes;
    // Reading the written bytes again shows that the absence survives storing and does not turn
    // into 0.
    ASSERT_OK_AND_ASSIGN(auto again, PoFromBytes(stored.bytes));
    EXPECT_EQ(again.order.Head.LoggingTypeNum, logging_type) << bytes;
  }
}

// The same for a line's unit: none is 0, so a line without one is given the default when saved.
TEST(PoFromBytesTest, OldLineWithoutAUnitHasNone) {
  // A line with no unit members and one with 0 and an empty name must both end without a unit.
  const std::pair<std::string_view, std::optional<int64_t>> cases[] = {
      {R"({"resale": [], "products": {"LineList": [{"LineNum": 1}]}})", std::nullopt},
      {R"({"resale": [], "products": {"LineList": [{"UnitNum": 0, "UnitName": ""}]}})",
       std::nullopt},
      {R"({"resale": [], "products": {"LineList": [{"UnitNum": 2, "UnitName": "M3"}]}})", 2},
  };
  for (const auto& [bytes, unit] : cases) {
    ASSERT_OK_AND_ASSIGN(auto stored, PoFromBytes(bytes));
    ASSERT_EQ(stored.order.Head.Products.size(), 1U) << bytes;
    EXPECT_EQ(stored.order.Head.Products[0].UnitNum, unit) << bytes;
  }
}

TEST(PoFromBytesTest, UnreadableDocumentsFail) {
  // The first two are not JSON and the next two are not objects. The last two are objects without
  // resale, so they are read as current, where a member of the wrong kind fails the whole
  // document.
  for (std::string_view bytes : {"", "not json", "[1, 2]", "7", R"({"head": {"OrderNum": "x"}})",
                                 R"({"head": [], "contractorOrders": {}})"}) {
    EXPECT_FALSE(PoFromBytes(bytes).has_value()) << bytes;
  }
  // An array is an error, not a plain false.
  EXPECT_FALSE(isOldPo("[]").has_value());
  EXPECT_TRUE(isOldPo(R"({"resale": null})").value());
  // The marker counts at the top level; inside head it does not make the document old.
  EXPECT_FALSE(isOldPo(R"({"head": {"resale": []}})").value());
}

}  // namespace
}  // namespace ovra::purchaseorder
