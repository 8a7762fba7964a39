#include "planner/contractmap/contractmap.h"

#include <gmock/gmock.h>

#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/text/encoding.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/mapimages/signature.h"
#include "planner/reportsections/order_form.h"
#include "planner/reportsections/reportsections_test.h"
#include "rireroro/purchaseorder/purchase_order.h"
#include "schema/wire/wire.h"
#include "sync/attachments/local.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::planner {
namespace {

constexpr char kSupplyPoints[] = "UMRireroro";
constexpr double kInstant = 1717200000;  // 1 June 2024, 00:00 UTC.

rireroro::SDExtPurchaseLine Line(int64_t ass, std::string id,
                                 std::vector<std::pair<int64_t, int64_t>> schedule) {
  rireroro::SDExtPurchaseLine line;
  line.AssortmentNum = ass;
  line.AssortmentName = "Sort " + std::to_string(ass);
  line.LineID = std::move(id);
  int64_t volume = 0;
  for (const auto& [start, vol] : schedule) {
    rireroro::SDExtDeliveryScheduleList entry;
    entry.PeriodStart = start;
    entry.Vol = vol;
    line.DeliveryScheduleList.push_back(entry);
    volume += vol;
  }
  line.Vol = volume;
  return line;
}

// A kvistra order over three months: an agreed price, a price-list price with the asterisk, a
// deleted and an inactive line; a forwarding and a harvesting contractor order; two co-signers.
purchaseorder::SDPurchaseOrder KvistraOrder() {
  purchaseorder::SDPurchaseOrder order;
  rireroro::SDExtPurchaseOrder& head = order.Head;
  head.PurchaseHeadID = "h-1";
  head.OrderNum = 512;
  head.SellerPartyVSYSIntNum = 2;
  head.BuyerPartyVSYSNum = 501;
  head.SellerPartyVSYSNum = 777;
  head.DeliveryTypeNum = 2;
  head.ContractDate = "2024-03-01";
  head.OperationCost = 100;
  head.ForestryFundPercentage = 10;
  head.SellerName = "Per Skogeier";
  head.Products = {Line(120, "l-2", {{202407, 40}}),
                   Line(110, "l-1", {{202405, 100}, {202406, 50}}),
                   Line(130, "l-3", {{202408, 10}}), Line(140, "l-4", {{202405, 5}})};
  head.Products[0].PriceListNum = 13;
  head.Products[2].Delete = true;
  head.Products[3].Inactive = true;
  rireroro::SDContractorOrder forwarding;
  forwarding.ServiceItemNum = rireroro::kServiceItemForwarding;
  forwarding.Order.OrderNum = 9;
  forwarding.Order.SellerParty.VsysNum = 9;
  rireroro::SDContractorOrder harvesting;
  harvesting.OrderID = "harvest-1";
  harvesting.ServiceItemNum = rireroro::kServiceItemHarvesting;
  harvesting.Order.OrderNum = 77;
  harvesting.Order.SellerParty.VsysNum = 4242;
  order.ContractorOrders = {harvesting, forwarding};
  order.AdditionalFields = {
      {"purchaseLineOfferPrice", ValueMap{{"l-1", 300.0}}},
      {"isAreaCohesiveProductiveArea", true},
      {"productiveForestArea", 12000.0},
      {"loggingType", 2.0},
      {"harvestDeadline", "2024-09-01T00:00:00Z"},
      {"_estimatedCostModelVersion", 2.0},
      {"estimatedMeasuringFeePerCubicMeter", 5.0},
      {"coSigners", ValueList{ValueMap{{"name", "Kari Medeier"}, {"role", "MU1"}},
                              ValueMap{{"name", "Ola Medeier"}, {"role", "MU2"}}}},
  };
  return order;
}

std::string MapImage(std::string_view comment) {
  pb::PBGeoJpg image;
  image.set_xpixelincrement(0.5);
  image.set_ypixelincrement(-0.5);
  image.set_bytes("\xff\xd8jpeg");
  image.set_comment(std::string(comment));
  return wire::Encode(image).value();
}

class ContractMapTest : public ContractFormsTest {
 protected:
  ContractMapTest() {
    app_.Update([&](PlannerState& state) {
      state.orgNum = companies::Kvistra().orgnum();
      state.sdClient = client_;
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      auto* points = config->mutable_sync()->add_collections();
      points->set_name(kSupplyPoints);
      points->set_appfeature("SupplyPoints");
      state.orgConfig = config;
    });
    rireroro::SDPriceListDetails zero_list;
    zero_list.Description = "STANDARD KR 0";
    rireroro::SDPriceListSort sort;
    sort.Sortnr = 120;
    sort.Pris = 412.5;
    zero_list.PriceListAssortments = {sort};
    client_->PutPriceListDetails(13, zero_list);

    Form(kOrderForm,
         {{"roadLength", "String", "Veilengde", 1},
          {"roadWidth", "String", "Veibredde", 1},
          {"signPlanResponsible", "String", "Ansvarlig", 2},
          {"signPlanBilling", "String", "Betaler", 2},
          {"manualFellingPrice", "String", "Pris", 3},
          {"manualFellingComment", "String", "Kommentar", 3},
          {"registered", "String", "Registrert", 4},
          {"snowPlowingResponsible"},
          {"operationStartDate_Date", "Double"}},
         {{.Id = 1, .Title = "Vei"},
          {.Id = 2, .Title = "Skilting"},
          {.Id = 3, .Title = "Manuell felling"},
          {.Id = 4, .Title = "Innmelding"}});
    Form(kSupplyPoints, {{"name"}});
    Form(kHarvest,
         {{"hogstform", "String", "Hogstform", 1},
          {"volumeGran", "Integer"},
          {"volumeFuru", "Integer"},
          {"volumeLauv", "Integer"}},
         {{.Id = 1, .Title = "Hogst"}}, "esriGeometryPolygon");
    Form(kEnvironment, {{"kantsone", "String", "Kantsone", 1}}, {{.Id = 1, .Title = "Miljø"}});
    Form(kControlDuring, {{"status", "String", "Status", 1}}, {{.Id = 1, .Title = "Kontroll"}});
    Form(kPreNotice, {{"varslet"}});
  }

  void PutOrder(std::string_view head_id, std::string json, ValueMap attributes = {}) {
    attributes["_value"] = std::move(json);
    Put(kOrderForm, head_id, std::move(attributes));
  }

  // The whole kvistra order of "h-1", with everything the contract shows beside it.
  void PutKvistraOrder() {
    PutOrder("h-1", ToJson(KvistraOrder()).value(),
             {{"snowPlowingResponsible", "Kjøper"},
              {"signPlanResponsible", "Selger"},
              {"signPlanBilling", "Kjøper"},
              {"roadLength", "200"},
              {"roadWidth", "4"},
              {"manualFellingPrice", "5000"},
              {"manualFellingComment", "Bratt"},
              {"registered", "Ja"},
              {"operationStartDate_Date", kInstant}});
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
             {"s-1", "Vegkryss"}, {"s-2", "Vegkryss"}, {"s-3", "Bru"}}) {
      Put(kSupplyPoints, id, {{"_headId", "h-1"}, {"name", name}});
    }
    Put(kHarvest, "a-1",
        {{"_headId", "h-1"},
         {"hogstform", "Flate"},
         {"volumeGran", int64_t{120}},
         {"volumeFuru", int64_t{30}}},
        fixture::Rectangle(fixture::kStandCorner, 100, 100));
    Put(kEnvironment, "m-1", {{"_headId", "h-1"}, {"kantsone", "Ja"}});
    Put(kControlDuring, "h-1", {{"status", "Under drift"}});
    Put(kPreNotice, "h-1", {{"varslet", "Ja"}});
    ASSERT_OK(syncattachments::CreateAttachment(app_.app().dbs(), kOrderForm, "h-1", "kart1",
                                                MapImage("Nord")));
    ASSERT_TRUE(SetSignature(env(), state(), "\x89PNG signature").Success);
  }

  Result<ValueMap> Map(std::string_view head_id, std::string_view watermark = "") {
    return createReportMapForHeadID(env(), state(), head_id, watermark);
  }

  const std::shared_ptr<standin::InMemoryPlannerClient> client_ =
      std::make_shared<standin::InMemoryPlannerClient>();
};

// The value at a path of keys and list positions ("a.0.b").
Value At(const ValueMap& map, std::string_view path) {
  Value current = map;
  std::vector<std::string> steps;
  for (size_t from = 0; from <= path.size();) {
    const size_t dot = std::min(path.find('.', from), path.size());
    steps.emplace_back(path.substr(from, dot - from));
    from = dot + 1;
  }
  for (const std::string& step : steps) {
    if (const ValueList* list = current.IfList()) {
      const size_t index = std::stoul(step);
      if (index >= list->size()) return nullptr;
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
    EXPECT_EQ(At(map, c.path), c.want) << c.path;
  }
  EXPECT_FALSE(map.contains("watermark"));
  EXPECT_EQ(map.at("signatureDate").AsText(),
            oqtime::Format(DocumentTime(*state()), "02/01 2006", oqtime::Zone::Local()));
  EXPECT_THAT(At(map, "ovrakontrollDrift").AsList(), ::testing::Not(::testing::IsEmpty()));
}

TEST_F(ContractMapTest, AnOfferPassesWithoutPickupLocationsAndPriceTable) {
  PutKvistraOrder();
  purchaseorder::SDPurchaseOrder order = KvistraOrder();
  order.Head.DeliveryTypeNum.reset();
  order.Head.Products[1].PriceListNum.reset();  // A line without a price list fails a contract.
  order.AdditionalFields.erase("purchaseLineOfferPrice");
  order.AdditionalFields["productiveForestArea"] = 10000.0;  // Not above 10000.
  PutOrder("h-2", ToJson(order).value(), {{"operationStartDate_Date", 5000.0}});
  ASSERT_TRUE(companies::HasVsys(state()->orgNum));

  EXPECT_THAT(Map("h-2"), FailsWith("fant ikke hentested for dette oppdraget h-2"));
  ASSERT_OK_AND_ASSIGN(const ValueMap offer, Map("h-2", "UTKAST"));
  EXPECT_EQ(offer.at("watermark"), Value("UTKAST"));
  EXPECT_EQ(offer.at("title"), Value("TILBUD"));
  EXPECT_FALSE(offer.contains("pickupLocationName"));
  EXPECT_FALSE(offer.contains("isAreaCohesiveProductiveAreaSet"));
  EXPECT_FALSE(offer.contains("operationStartDate"));  // 5000 is no instant.
  EXPECT_EQ(At(offer, "priceListTable"), Value(ValueList{}));
  EXPECT_EQ(offer.at("hasExtraWork"), Value(false));  // The boolean, not "Nei".

  Put(kSupplyPoints, "s-9", {{"_headId", "h-2"}, {"name", "Bru"}});
  EXPECT_THAT(Map("h-2"), FailsWith("ordren mangler vsysNum eller leveringstype"));
}

TEST_F(ContractMapTest, AnUnreadableStoredOrderIsAClearError) {
  // Stored texts are UTF-8; within that, bytes that are no order, and JSON of another shape.
  for (const char* bytes : {"\x01\x02 \xc3\xbf\xc2\xa7 random {[ bytes", "[1, 2, 3]",
                            R"({"head": {"PurchaseLine": 5}})"}) {
    PutOrder("h-3", bytes);
    EXPECT_THAT(Map("h-3"), FailsWith("unable to fetch order h-3 from local sync db: ")) << bytes;
  }
  EXPECT_THAT(Map("h-404"), FailsWith("unable to fetch order h-404 from local sync db: "));
}

TEST_F(ContractMapTest, PickupLocationsNeedANamedSupplyPoint) {
  Put(kSupplyPoints, "s-1", {{"_headId", "h-5"}});
  EXPECT_THAT(pickupLocationName(env(), state(), "h-5"), FailsWith("mangler hentested"));
  EXPECT_THAT(pickupLocationName(env(), state(), "h-6"),
              FailsWith("fant ikke hentested for dette oppdraget h-6"));
}

TEST(PrepareAdditionalFields, CutsDeadlinesAndFlagsEveryValue) {
  ValueMap fields = {{"loggingType", 2.0},
                     {"harvestDeadline", "2024-09-01T12:00:00Z"},
                     {"hideCertificationAgreementFromSkogeieravtale", true}};
  prepareAdditionalFieldsForContractReport(fields);
  EXPECT_EQ(fields, (ValueMap{{"loggingType", 2.0},
                              {"loggingType_2", true},
                              {"harvestDeadline", "2024-09-01"},
                              {"harvestDeadline_2024-09-01", true},
                              {"hideCertificationAgreementFromSkogeieravtale", true},
                              {"hideCertificationAgreementFromSkogeieravtale_true", true}}));
  fields = {};
  prepareAdditionalFieldsForContractReport(fields);
  EXPECT_EQ(fields, (ValueMap{{"hideCertificationAgreementFromSkogeieravtale", false},
                              {"hideCertificationAgreementFromSkogeieravtale_false", true}}));
}

}  // namespace
}  // namespace ovra::planner
