// A kvistra order of three months with everything its harvest contract shows beside it: supply
// points, a harvest area, the environment feature, a field control, the pre-notice, a map image and
// the signature, over the forms of ContractFormsTest.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/contractmap/contractmap.h"
#include "planner/mapimages/signature.h"
#include "planner/pricetable/pricetable_test.h"
#include "planner/reportsections/reportsections_test.h"
#include "rireroro/purchaseorder/purchase_order.h"
#include "schema/wire/wire.h"
#include "sync/attachments/local.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::planner {

// The fixture's constructor configures a collection of this name for the supply points and lays
// out its form; a row belongs to an order through its _headId.
inline constexpr char kSupplyPoints[] = "UMRireroro";
inline constexpr double kInstant = 1717200000;  // 1 June 2024, 00:00 UTC.

// A kvistra order over three months: an agreed price, a price-list price with the asterisk, a
// deleted and an inactive line; a forwarding and a harvesting contractor order; two co-signers.
inline purchaseorder::SDPurchaseOrder KvistraOrder() {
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
  // Ten percent of the 61520 income gives the 6152 that the contract test expects.
  head.ForestryFundPercentage = 10;
  head.SellerName = "Per Skogeier";
  // Assortment 120 is stored before 110, so a sorted table can be told from the stored lines. The
  // pairs are a year with month and a volume: 40 in July for the first line, 100 in May and 50 in
  // June for the second. August occurs only in the line that is deleted below, so it must not
  // become a fourth month.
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
  // The two orders differ in order number and supplier, 77 and 4242 against 9 and 9, so the map's
  // values show which one was used.
  order.ContractorOrders = {harvesting, forwarding};
  // The area of 12000 lies above the 10000 that the cohesive area needs to be shown. The keys of
  // purchaseLineOfferPrice are line ids, not assortment numbers.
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

inline std::string MapImage(std::string_view comment) {
  pb::PBGeoJpg image;
  image.set_xpixelincrement(0.5);
  // Negative because the rows of an image run downwards while the map's y grows upwards.
  image.set_ypixelincrement(-0.5);
  image.set_bytes("\xff\xd8jpeg");
  image.set_comment(std::string(comment));
  return wire::Encode(image).value();
}

// Kvistra's planner, whose trade client knows the price list 13, with the forms of the order, its
// supply points, harvest areas, environment, field control and pre-notice laid out.
class ContractMapTest : public ContractFormsTest {
 protected:
  ContractMapTest() {
    app_.Update([&](PlannerState& state) {
      state.orgNum = companies::Kvistra().orgnum();
      state.sdClient = client_;
      // The configuration is copied, extended and then put in place of the old one, so whoever
      // still holds the old pointer sees no change.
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
    // The list knows assortment 120 only, so a line that is to be priced from list 13 must have
    // that number.
    zero_list.PriceListAssortments = {sort};
    client_->PutPriceListDetails(13, zero_list);

    // The number after a label places the field in the group with that Id, so roadLength and
    // roadWidth come under "Vei". snowPlowingResponsible has no label and no group, which is why
    // the contract shows it under a fallback title.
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
    // The order's JSON is one attribute beside the form's own fields and replaces a "_value"
    // passed in. It is stored without a check, which the test of unreadable orders relies on.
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
    // Two points share a name, so the expected "Vegkryss/Bru" shows that a repeated name is
    // dropped.
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
             {"s-1", "Vegkryss"}, {"s-2", "Vegkryss"}, {"s-3", "Bru"}}) {
      Put(kSupplyPoints, id, {{"_headId", "h-1"}, {"name", name}});
    }
    // volumeLauv is left unset, so the area's sum of 150 also covers a missing volume.
    Put(kHarvest, "a-1",
        {{"_headId", "h-1"},
         {"hogstform", "Flate"},
         {"volumeGran", int64_t{120}},
         {"volumeFuru", int64_t{30}}},
        fixture::Rectangle(fixture::kStandCorner, 100, 100));
    Put(kEnvironment, "m-1", {{"_headId", "h-1"}, {"kantsone", "Ja"}});
    // The control and the pre-notice use the order's head id as their own id, unlike the records
    // above, which point to it with _headId.
    Put(kControlDuring, "h-1", {{"status", "Under drift"}});
    Put(kPreNotice, "h-1", {{"varslet", "Ja"}});
    // A failure here or below returns from this helper alone; the calling test goes on with what
    // is stored by then.
    ASSERT_OK(syncattachments::CreateAttachment(app_.app().dbs(), kOrderForm, "h-1", "kart1",
                                                MapImage("Nord")));
    ASSERT_TRUE(SetSignature(env(), state(), "\x89PNG signature").Success);
  }

  // Without a watermark this asks for the contract, with one for the offer.
  Result<ValueMap> Map(std::string_view head_id, std::string_view watermark = "") {
    return createReportMapForHeadID(env(), state(), head_id, watermark);
  }

  // Initialised before the constructor's body runs, although it is declared last, so the body can
  // hand it to the state. The test and the planner share this one client, and prices put into it
  // later are seen by both.
  const std::shared_ptr<standin::InMemoryPlannerClient> client_ =
      std::make_shared<standin::InMemoryPlannerClient>();
};

}  // namespace ovra::planner
