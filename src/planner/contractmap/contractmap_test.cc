/*
 * Stores an order and its side records in the fixture's databases, builds the data map and
 * compares values at dotted paths, so one table can reach into nested lists and maps. Variants of
 * the same order, changed field by field and stored under another head id, reach the offer, a
 * failing contract and the extreme volumes. The tests of the price summary and the additional
 * fields need no fixture and compare whole maps, so a surplus key fails there too. In the path
 * lookups a position past the end of a list reads as null, which is how the absence of a further
 * row is checked.
 */
#include "planner/contractmap/contractmap.h"

#include <gmock/gmock.h>

#include <limits>

#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/text/encoding.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/contractmap/contractmap_test.h"
#include "planner/reportsections/order_form.h"
#include "rireroro/purchaseorder/purchase_order.h"
#include "testing/check/log_capture.h"

namespace ovra::planner {
namespace {

// The value at a path of keys and list positions ("a.0.b").
Value At(const ValueMap& map, std::string_view path) {
  Value current = map;
  std::vector<std::string> steps;
  // The bound is inclusive so that the last step is taken too: find gives npos there, which min
  // cuts to the path's size, and from then becomes size + 1 and ends the loop. "a.0.b" gives "a",
  // "0" and "b"; an empty path gives one empty step.
  for (size_t from = 0; from <= path.size();) {
    const size_t dot = std::min(path.find('.', from), path.size());
    steps.emplace_back(path.substr(from, dot - from));
    from = dot + 1;
  }
  for (const std::string& step : steps) {
    // A step counts as a position only while the current value is a list, so digits can still be
    // keys of a map. stoul throws on a step that is no number, so a key name used on a list is an
    // error in the path and not a null.
    if (const ValueList* list = current.IfList()) {
      const size_t index = std::stoul(step);
      if (index >= list->size()) return nullptr;
      // The element lives inside the list that current holds, so it is copied into a Value of its
      // own before the assignment replaces that list.
      current = Value((*list)[index]);
    } else {
      current = Value(current.Get(step));
    }
  }
  return current;
}

TEST_F(ContractMapTest, TheKvistraContractHoldsTheWholeDataMap) {
  PutKvistraOrder();
  ASSERT_OK_AND_ASSIGN(const ValueMap map, Map("h-1"));
  // Taken from the instant that the fixture stores as operationStartDate_Date, so the expected
  // text follows when that constant changes.
  const std::string date = ContractDate(kInstant);
  struct Case {
    std::string path;
    Value want;
  };
  for (const Case& c : std::vector<Case>{
           // The stored order, its lines as stored.
           {"head.OrderNum", 512.0},
           {"head.PurchaseLine.3.AssortmentNum", 140.0},
           {"additionalFields.coSigners.1.name", "Ola Medeier"},
           {"additionalFields.harvestDeadline", "2024-09-01"},
           {"additionalFields.harvestDeadline_2024-09-01", "Ja"},
           {"additionalFields.loggingType_2", "Ja"},
           {"additionalFields.hideCertificationAgreementFromSkogeieravtale", "Nei"},
           {"mapImages.0.comment", "Nord"},
           {"pickupLocationName", "Vegkryss/Bru"},
           {"signatureBase64", "data:image/png;base64," + text::Base64Encode("\x89PNG signature")},
           {"title", "AVTALE - Sluttavvirkning"},
           {"features.0.volumeTreslag", int64_t{150}},
           {"features.0.showFrøtrær", "Ja"},
           {"isAreaCohesiveProductiveAreaSet", "Ja"},
           {"levNr", "4242"},
           {"contractorOrderId", "77"},
           {"contractorOrder.orderId", "harvest-1"},
           {"purchaseOrderNum", "512-2"},
           // The price table: the deleted and the inactive line are left out, months of all.
           {"priceListTable.0.AssNum", 110.0},
           {"priceListTable.0.Price", "300"},
           {"priceListTable.0.PriceList", "Avtalt pris"},
           {"priceListTable.0.Months.1.VolumeStr", "50"},
           {"priceListTable.0.Months.2.VolumeStr", ""},
           {"priceListTable.1.Price", "413*"},
           {"priceListTable.2", nullptr},
           {"priceListTableMonthsLength", int64_t{3}},
           {"priceListTableMonths.0", "Mai 24"},
           {"priceListTableMonths.2", "Juli 24"},
           {"priceListTableAsterixText", "* Basispris ut fra pristabell. "},
           {"priceListTotalSum", int64_t{190}},
           {"priceListSumPerMonth.0", int64_t{100}},
           {"priceListSumPerMonth.1", int64_t{50}},
           {"priceListSumPerMonth.2", int64_t{40}},
           {"totalVolume", int64_t{190}},
           // Sections of the forms.
           {"miljoSections.0.rows.0.answer", "Ja"},
           {"miljo.kantsone", "Ja"},
           {"tommerdriftSections.0.sections.0.title", "Hogst"},
           {"tommerdriftSections.0.sections.0.rows.0.answer", "Flate"},
           {"ovrakontrollAvsluttet", ""},
           {"foreVar.varslet", "Ja"},
           {"roadLength", "200"},
           {"operationStartDate", date},
           // The kvistra estimate: income 150 × 300 + 40 × 413, costs 190 × (5 + 100).
           {"estimatedTotalIncome_formatted", "61 520"},
           {"estimatedAveragePrice_formatted", "323,79"},
           {"estimatedTotalCosts_formatted", "19 950"},
           {"estimatedForestryFundAmount_formatted", "6 152"},
           {"estimatedNetAfterForestryFund_formatted", "35 418"},
           {"buyerPerformsHarvesting", "Ja"},
           // Responsibility: the form's place first, then the fallback title.
           {"responsibilitySections.0.title", "Skilting"},
           {"responsibilitySections.0.responsible", "Selger"},
           {"responsibilitySections.0.billing", "Kjøper"},
           {"responsibilitySections.1.title", "Snøbrøyting/grusing"},
           {"responsibilitySections.2", nullptr},
           // Remaining fields, extra work and registration, after the template preparation.
           {"remainingFieldSections.0.title", "Vei"},
           {"remainingFieldSections.0.fields.1.label", "Veibredde"},
           {"remainingFieldSections.0.fields.1.value", "4"},
           {"remainingFieldSections.1", nullptr},
           {"extraWorkSections.0.title", "Manuell felling"},
           {"extraWorkRows.0.title", "Manuell felling"},
           {"extraWorkRows.0.pris", "5000"},
           {"extraWorkRows.0.kommentar", "Bratt"},
           {"hasExtraWork", true},
           {"innmeldingSection.0.fields.0.value", "Ja"},
           {"company.name", "Kvistra"},
       }) {
    // A mismatch does not stop the loop, so one run names each wrong path.
    EXPECT_EQ(At(map, c.path), c.want) << c.path;
  }
  // A contract has no watermark key at all, not one with an empty text.
  EXPECT_FALSE(map.contains("watermark"));
  // Built from the state's own document time in the device's zone, so that no date or offset is
  // written into the test.
  EXPECT_EQ(map.at("signatureDate").AsText(),
            oqtime::Format(DocumentTime(*state()), "02/01 2006", oqtime::DeviceLocation()));
  // Only a filled list is asked for, in contrast to ovrakontrollAvsluttet in the table, which is
  // an empty text.
  EXPECT_THAT(At(map, "ovrakontrollDrift").AsList(), ::testing::Not(::testing::IsEmpty()));
}

TEST_F(ContractMapTest, AnOfferPassesWithoutPickupLocationsAndPriceTable) {
  // The supply points of h-1 stay stored, so the missing ones of h-2 also show that the lookup
  // goes by head id.
  PutKvistraOrder();
  purchaseorder::SDPurchaseOrder order = KvistraOrder();
  order.Head.DeliveryTypeNum.reset();
  order.Head.Products[1].PriceListNum.reset();  // A line without a price list fails a contract.
  // The id l-1 belongs to Products[1], so that line now has neither a price list nor an agreed
  // price.
  order.AdditionalFields.erase("purchaseLineOfferPrice");
  // At exactly 10000 the key isAreaCohesiveProductiveAreaSet stays out, while the 12000 of the
  // unchanged order sets it to "Ja".
  order.AdditionalFields["productiveForestArea"] = 10000.0;  // Not above 10000.
  order.Head.SellerPartyVSYSIntNum.reset();
  PutOrder("h-2", ToJson(order).value(), {{"operationStartDate_Date", 5000.0}});
  // Missing supply points fail a contract only for an organisation with the trade system, so the
  // failure expected next depends on this.
  ASSERT_TRUE(companies::HasVsys(state()->orgNum));

  EXPECT_THAT(Map("h-2"), FailsWith("fant ikke hentested for dette oppdraget h-2"));
  // The same stored order passes here; the watermark is the only difference from the call before.
  ASSERT_OK_AND_ASSIGN(const ValueMap offer, Map("h-2", "UTKAST"));
  EXPECT_EQ(offer.at("watermark"), Value("UTKAST"));
  EXPECT_EQ(offer.at("title"), Value("TILBUD"));
  // The two gaps that an offer tolerates look different to a template: this key is missing, while
  // priceListTable is present as an empty list.
  EXPECT_FALSE(offer.contains("pickupLocationName"));
  EXPECT_FALSE(offer.contains("isAreaCohesiveProductiveAreaSet"));
  EXPECT_FALSE(offer.contains("operationStartDate"));  // 5000 is no instant.
  // The seller's internal number and the delivery type, both 2 in the unchanged order, are
  // cleared, and the "-2" of the contract's "512-2" is gone.
  EXPECT_EQ(offer.at("purchaseOrderNum"), Value("512"));
  EXPECT_EQ(At(offer, "priceListTable"), Value(ValueList{}));
  EXPECT_EQ(offer.at("hasExtraWork"), Value(false));  // The boolean, not "Nei".

  // Pickup locations are checked before the price table. One named supply point gets the same
  // contract past the first failure, and it then stops at the numbers cleared above.
  Put(kSupplyPoints, "s-9", {{"_headId", "h-2"}, {"name", "Bru"}});
  EXPECT_THAT(Map("h-2"), FailsWith("ordren mangler vsysNum eller leveringstype"));
}

TEST_F(ContractMapTest, AnUnreadableStoredOrderIsAClearError) {
  // Stored texts are UTF-8; within that, bytes that are no order, and JSON of another shape.
  for (const char* bytes : {"\x01\x02 \xc3\xbf\xc2\xa7 random {[ bytes", "[1, 2, 3]",
                            R"({"head": {"PurchaseLine": 5}})"}) {
    // The third text has the right outer shape and is wrong only further in, where PurchaseLine is
    // a number instead of a list, so the error must also come from below the top level.
    PutOrder("h-3", bytes);
    // Beside the log nothing is written, and the log withholds the order's text.
    const fixture::LogCapture log;
    ::testing::internal::CaptureStderr();
    EXPECT_THAT(Map("h-3"), FailsWith("unable to fetch order h-3 from local sync db: ")) << bytes;
    // Reading the text also ends the capture. The framework allows one stderr capture at a time,
    // so this has to happen in each round before the next one starts.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << bytes;
    EXPECT_THAT(log.Text(), ::testing::Not(::testing::HasSubstr(bytes)));
  }
  // An order that was not stored gives the same message as one that cannot be read.
  EXPECT_THAT(Map("h-404"), FailsWith("unable to fetch order h-404 from local sync db: "));
}

TEST_F(ContractMapTest, PickupLocationsNeedANamedSupplyPoint) {
  // This point exists but has no name, which is a different failure from h-6, where no point is
  // found at all.
  Put(kSupplyPoints, "s-1", {{"_headId", "h-5"}});
  EXPECT_THAT(pickupLocationName(env(), state(), "h-5"), FailsWith("mangler hentested"));
  EXPECT_THAT(pickupLocationName(env(), state(), "h-6"),
              FailsWith("fant ikke hentested for dette oppdraget h-6"));
}

TEST_F(ContractMapTest, VolumesAtTheEndOfTheRangeAddUpWithoutOverflow) {
  // The trade system's volumes are outside input: sums stop at the largest volume.
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  purchaseorder::SDPurchaseOrder order = KvistraOrder();
  order.Head.Products = {Line(120, "l-8", {}), Line(120, "l-9", {})};
  // Three sums would overflow here: the two May entries within a line, May over both lines, and
  // the volumes of the two lines.
  for (rireroro::SDExtPurchaseLine& line : order.Head.Products) {
    rireroro::SDExtDeliveryScheduleList entry;
    entry.PeriodStart = 202405;
    entry.Vol = kMost;
    line.DeliveryScheduleList = {entry, entry};
    line.Vol = kMost;
    line.PriceListNum = 13;
  }
  PutOrder("h-7", ToJson(order).value());
  // No supply point is stored for h-7, so the watermark is needed to get a map at all.
  const Result<ValueMap> map = Map("h-7", "UTKAST");
  ASSERT_OK(map);
  // The month's volume is compared as a double, which rounds 2^63 - 1 up to 2^63, while the sums
  // below must be the exact integer.
  EXPECT_EQ(At(*map, "priceListTable.1.Months.0.Volume"), Value(static_cast<double>(kMost)));
  for (const char* key : {"priceListTotalSum", "priceListSumPerMonth.0", "totalVolume"}) {
    EXPECT_EQ(At(*map, key), Value(kMost)) << key;
  }
  // Both lines are assortment 120 at 412.5 from list 13, shown as 413, so the average must be that
  // price however large the volume is.
  EXPECT_EQ(map->at("estimatedAveragePrice_formatted"), Value("413,00"));
}

TEST(PriceTableSummary, MonthsOfTheFirstRowAndSumsAsLongAsTheLongestRow) {
  const auto row = [](int64_t volume, std::vector<std::pair<std::string, int64_t>> months) {
    PriceListContractRow out{.Price = "100*", .Volume = volume};
    for (auto& [name, vol] : months) out.Months.push_back({.MonthName = name, .Volume = vol});
    return out;
  };
  ValueMap map;
  // The month names come from the first row alone, so there are two, while the sums run to the
  // longest row: 1 + 10, 2 + 20, and 30 from the second row only. The total adds the rows' own
  // volumes, 5 + 7, and not their months.
  addPriceTableSummary({row(5, {{"Mai 24", 1}, {"Juni 24", 2}}),
                        row(7, {{"Mai 24", 10}, {"Juni 24", 20}, {"Juli 24", 30}})},
                       map);
  EXPECT_EQ(map,
            (ValueMap{{"priceListTableMonthsLength", int64_t{2}},
                      {"priceListTableMonths", ValueList{"Mai 24", "Juni 24"}},
                      {"priceListTableAsterixText", "* Basispris ut fra pristabell. "},
                      {"priceListTotalSum", int64_t{12}},
                      {"priceListSumPerMonth", ValueList{int64_t{11}, int64_t{22}, int64_t{30}}}}));
  map.clear();
  // Without rows the keys are still written, as zeros, empty lists and an empty text.
  addPriceTableSummary({}, map);
  EXPECT_EQ(map, (ValueMap{{"priceListTableMonthsLength", int64_t{0}},
                           {"priceListTableMonths", ValueList{}},
                           {"priceListTableAsterixText", ""},
                           {"priceListTotalSum", int64_t{0}},
                           {"priceListSumPerMonth", ValueList{}}}));
}

TEST(PrepareAdditionalFields, CutsDeadlinesAndFlagsEveryValue) {
  ValueMap fields = {{"loggingType", 2.0},
                     {"harvestDeadline", "2024-09-01T12:00:00Z"},
                     {"hideCertificationAgreementFromSkogeieravtale", true}};
  // Deadlines are cut before the flags are made, so the flag's key ends in 2024-09-01 without the
  // time. The number 2.0 enters its key as "2" and a boolean as "true".
  prepareAdditionalFieldsForContractReport(fields);
  EXPECT_EQ(fields, (ValueMap{{"loggingType", 2.0},
                              {"loggingType_2", true},
                              {"harvestDeadline", "2024-09-01"},
                              {"harvestDeadline_2024-09-01", true},
                              {"hideCertificationAgreementFromSkogeieravtale", true},
                              {"hideCertificationAgreementFromSkogeieravtale_true", true}}));
  fields = {};
  // Even an empty map gains the certification key as false, together with its flag, so a template
  // can test for either value.
  prepareAdditionalFieldsForContractReport(fields);
  EXPECT_EQ(fields, (ValueMap{{"hideCertificationAgreementFromSkogeieravtale", false},
                              {"hideCertificationAgreementFromSkogeieravtale_false", true}}));
}

}  // namespace
}  // namespace ovra::planner
