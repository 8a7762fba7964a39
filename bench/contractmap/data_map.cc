// An order of 500 product lines delivered over 24 months, 200 harvest areas and an order form of
// 300 filled fields in 30 sections; a tenth of it has 50 lines, 20 areas and 30 fields. The floor
// is writing the finished map as JSON once.
#include "bench/contractmap/data_map.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/contractmap/contractmap.h"
#include "rireroro/purchaseorder/purchase_order.h"
#include "testing/app/layers.h"
#include "testing/bench/timing.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::benchcontractmap {
namespace {

// Each time reported is the best of this many runs, so a single slow run does not set it.
constexpr int kRounds = 5;
constexpr int kMonths = 24;
constexpr char kHeadId[] = "h-1";
constexpr char kOrderForm[] = "UMOrdre";
constexpr char kHarvest[] = "UMPTommerdrift";
constexpr char kSupplyPoints[] = "UMRireroro";

// Moves the value out of a result, or prints the error and aborts, so that a half-built contract
// never reaches the timings. Build() and EncodeTime() call it inside the timed work too, where it
// adds a check and a move.
template <class T>
T Must(Result<T> result) {
  if (!result) {
    std::fprintf(stderr, "bench set-up failed: %s\n", result.error().text().c_str());
    std::abort();
  }
  return std::move(*result);
}
void Must(const Status& status) {
  if (!status) {
    std::fprintf(stderr, "bench set-up failed: %s\n", status.error().text().c_str());
    std::abort();
  }
}

// Writes a month counted from January 2024 as year and month in one number: 0 gives 202401, and 23
// gives (2024 + 1) * 100 + 11 + 1 = 202512.
int64_t PeriodStart(int month) { return (2024 + month / 12) * 100 + month % 12 + 1; }

// The content depends on the number of lines alone, so runs can be compared. Assortment numbers
// repeat after 40 lines, which makes a large order share assortments between lines.
purchaseorder::SDPurchaseOrder Order(int lines) {
  purchaseorder::SDPurchaseOrder order;
  order.Head.OrderNum = 512;
  order.Head.BuyerPartyVSYSNum = 501;
  order.Head.SellerPartyVSYSNum = 777;
  order.Head.DeliveryTypeNum = 2;
  order.Head.OperationCost = 100;
  ValueMap prices;
  for (int i = 0; i < lines; ++i) {
    rireroro::SDExtPurchaseLine line;
    line.LineID = "l-" + std::to_string(i);
    line.AssortmentNum = 100 + i % 40;
    line.AssortmentName = "Sort " + std::to_string(line.AssortmentNum);
    int64_t volume = 0;
    for (int k = 0; k < 3; ++k) {  // Each line over three of the order's months.
      rireroro::SDExtDeliveryScheduleList schedule;
      schedule.PeriodStart = PeriodStart((i + 8 * k) % kMonths);
      schedule.Vol = 10 + i % 7;
      volume += schedule.Vol;
      line.DeliveryScheduleList.push_back(schedule);
    }
    line.Vol = volume;
    // Prices are kept apart from the lines and found by line id. The id has to be read here,
    // before the line is moved into the order.
    prices[*line.LineID] = 250.0 + i % 90;
    order.Head.Products.push_back(std::move(line));
  }
  order.AdditionalFields = {{"purchaseLineOfferPrice", std::move(prices)},
                            {"_estimatedCostModelVersion", 2.0}};
  rireroro::SDContractorOrder harvesting;
  harvesting.OrderID = "harvest-1";
  harvesting.ServiceItemNum = rireroro::kServiceItemHarvesting;
  harvesting.Order.OrderNum = 77;
  order.ContractorOrders = {harvesting};
  return order;
}

// An app filled with one order form, one supply point and the harvest areas, all tied to the same
// head id. The constructor does the set-up and one checked build; the timing methods then reuse
// that data unchanged.
class Contract {
 public:
  Contract(int lines, int areas, int fields) {
    app_.Update([&](planner::PlannerState& state) {
      state.orgNum = companies::Kvistra().orgnum();
      state.sdClient = client_;
      // The collections are added to a copy of the config, which then replaces the old one, so
      // anything that still holds the old config sees no change.
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      for (const auto& [name, feature] : std::vector<std::pair<const char*, const char*>>{
               {kOrderForm, "Ordre"}, {kHarvest, "Tømmerdrift"}, {kSupplyPoints, "SupplyPoints"}}) {
        auto* collection = config->mutable_sync()->add_collections();
        collection->set_name(name);
        collection->set_appfeature(feature);
      }
      state.orgConfig = config;
    });

    std::vector<fixture::FieldSpec> form;
    featurelayer::FieldSections sections;
    // The whole order is stored as JSON text in a single attribute, so its size grows with the
    // lines, apart from the form's own fields.
    ValueMap attributes = {{"_value", Must(ToJson(Order(lines)))},
                           {"snowPlowingResponsible", "Kjøper"}};
    form.push_back({"snowPlowingResponsible"});
    for (int i = 0; i < fields; ++i) {
      // Ten fields to a section, numbered from 1: field 9 falls in section 1, field 10 in section
      // 2 and field 299 in section 30. The section is added when its first field comes up.
      const int64_t section = i / 10 + 1;
      if (i % 10 == 0) sections.push_back({.Id = section, .Title = Sprintf("Del %d", section)});
      const std::string name = Sprintf("field%d", i);
      form.push_back({name, "String", Sprintf(R"("alias": "Felt %d", "section": %d)", i, section)});
      // Every generated field gets a value, so none of them is an empty field in the form.
      attributes[name] = Sprintf("Verdi %d", i);
    }
    Publish(kOrderForm, form, sections, "esriGeometryPoint");
    app_.app().Put(kOrderForm, kHeadId, std::move(attributes));

    Publish(kSupplyPoints, {{"_headId"}, {"name"}}, {}, "esriGeometryPoint");
    app_.app().Put(kSupplyPoints, "s-1", {{"_headId", kHeadId}, {"name", "Vegkryss"}});

    Publish(kHarvest,
            {{"_headId"},
             {"hogstform", "String", R"("alias": "Hogstform", "section": 1)"},
             {"volumeGran", "Integer", R"("alias": "Gran", "section": 1)"},
             {"volumeFuru", "Integer", R"("alias": "Furu", "section": 1)"}},
            {{.Id = 1, .Title = "Hogst"}}, "esriGeometryPolygon");
    const auto harvest = Must(app_.app().dbs().GetSyncDb(kHarvest));
    // The areas are put on the sync server, and the one TriggerSync after the loop brings them in
    // together. Building the map before that sync would leave them out.
    for (int i = 0; i < areas; ++i) {
      app_.app().servers().sync().Put(
          kHarvest, Sprintf("a-%d", i),
          {{"_headId", kHeadId},
           {"hogstform", i % 2 ? "Flate" : "Tynning"},
           {"volumeGran", int64_t{100 + i}},
           {"volumeFuru", int64_t{i}}},
          fixture::Rectangle({300'000.0 + 200 * i, 6'700'000}, 100, 100));
    }
    Must(harvest->TriggerSync({}));
    map_ = Build();
    // A map that lost lines or areas would build faster and make the figures look good, so the
    // set-up stops unless the counts match exactly.
    if (map_.at("priceListTable").AsList().size() != static_cast<size_t>(lines) ||
        map_.at("features").AsList().size() != static_cast<size_t>(areas)) {
      std::fprintf(stderr, "bench set-up failed: the map lacks lines or areas\n");
      std::abort();
    }
  }

  // Makes a new map from the app's current state on each call; nothing here keeps the result
  // between rounds.
  ValueMap Build() {
    return Must(planner::createReportMapForHeadID(app_.env(), app_.state(), kHeadId, ""));
  }
  double BuildTime() {
    return fixture::BestSeconds(kRounds, [&] { benchmark::DoNotOptimize(Build()); });
  }
  // Encodes the map kept from the constructor, so no building is counted in the floor.
  double EncodeTime() const {
    return fixture::BestSeconds(kRounds, [&] { benchmark::DoNotOptimize(Must(ToJson(map_))); });
  }

 private:
  // Opens the collection and gives it a layer before the sync, so that the sync runs with the
  // layer in place. The index on the head id comes last; the supply points and harvest areas refer
  // to their order through that field.
  void Publish(std::string_view collection, const std::vector<fixture::FieldSpec>& fields,
               const featurelayer::FieldSections& sections, std::string_view geometry) {
    const auto db = app_.app().Open(collection);
    featurelayer::FeatureLayerInfo layer = fixture::AppLayer(collection, fields);
    layer.Sections = sections;
    layer.GeometryType = std::string(geometry);
    app_.sync().SetLayer(collection, layer);
    Must(db->TriggerSync({}));
    Must(db->db().CreateAttributeIndexForFieldName("_headId"));
  }

  fixture::PlannerApp app_;
  const std::shared_ptr<standin::InMemoryPlannerClient> client_ =
      std::make_shared<standin::InMemoryPlannerClient>();
  ValueMap map_;
};

}  // namespace

// The small contract is timed before the large one is set up, so the large set-up cannot disturb
// its figure. Lines, areas and fields all grow tenfold, so a build that is linear in them gives a
// growth of about 10, while a quadratic step would push it towards 100.
void MeasureDataMap() {
  fixture::SilenceLog();
  Contract small(50, 20, 30);
  const double small_build = small.BuildTime();
  Contract large(500, 200, 300);
  const double large_build = large.BuildTime();
  const double encode = large.EncodeTime();
  std::printf(
      "500 lines, 200 areas, 300 fields: build %.4f s, JSON %.4f s; a tenth: build %.4f s\n",
      large_build, encode, small_build);
  std::printf("contractmap.build_ratio %.2f\n", large_build / encode);
  std::printf("contractmap.growth %.2f\n", large_build / small_build);
}

}  // namespace ovra::benchcontractmap
