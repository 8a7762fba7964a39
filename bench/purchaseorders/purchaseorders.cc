// The planner's store of an edited purchase order, against the floor of one write of the order's
// feature into the orders database.
//
//   purchaseorders.persist_ratio  PersistPurchaseOrderLocally of an order of 200 changed lines
//                                 with 3 schedules each, beside 299 other listed orders, over one
//                                 PersistFeatures of that order's feature
#include "bench/purchaseorders/purchaseorders.h"

#include <cstdio>

#include "base/oqtime/clock.h"
#include "base/value/json.h"
#include "planner/localorders/store.h"
#include "planner/orderdb/orderdb.h"
#include "store/features/ags_writes.h"
#include "testing/bench/timing.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"

namespace ovra {
namespace {

constexpr char kOrders[] = "UMOrdre";
constexpr char kHeadId[] = "ph-bench";
constexpr int kListed = 300;
constexpr int kLines = 200;
constexpr int kSchedules = 3;
constexpr int kSaves = 40;
constexpr int kRounds = 3;

purchaseorder::SDPurchaseOrder Order(std::string head_id, int change) {
  purchaseorder::SDPurchaseOrder order;
  order.Head.PurchaseHeadID = std::move(head_id);
  order.Head.OrderNum = 4711;
  order.Head.HeadStatusNum = 2;
  order.Head.SellerName = "Skogeier";
  order.Head.Message = Sprintf("Endring %d", change);
  return order;
}

// Every line and schedule differs from the last store's.
purchaseorder::SDPurchaseOrder Changed(int change) {
  purchaseorder::SDPurchaseOrder order = Order(kHeadId, change);
  for (int i = 0; i < kLines; ++i) {
    rireroro::SDExtPurchaseLine line;
    line.HeadID = kHeadId;
    line.LineID = Sprintf("pl-%d", i);
    line.RowVersion = "AAAAAAAB";
    line.LineNum = i + 1;
    line.AssortmentNum = 100 + i;
    line.AssortmentName = Sprintf("Sortiment %d", i);
    line.Vol = 1000 + change;
    for (int s = 0; s < kSchedules; ++s) {
      rireroro::SDExtDeliveryScheduleList schedule;
      schedule.DeliveryScheduleNum = s + 1;
      schedule.PeriodStart = 202601 + s;
      schedule.PurchaseLineID = *line.LineID;
      schedule.PurchaseDeliveryScheduleID = Sprintf("ds-%d-%d", i, s);
      schedule.Vol = 100 * s + change;
      line.DeliveryScheduleList.push_back(std::move(schedule));
    }
    order.Head.Products.push_back(std::move(line));
  }
  return order;
}

class Orders {
 public:
  Orders() {
    app_.app().servers().PublishLayer(kOrders);
    app_.Update([&](planner::PlannerState& state) {
      state.sdCtrl = std::make_shared<fixture::OrderControllerStub>();
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      pb::ConfigSyncCollection* orders = config->mutable_sync()->add_collections();
      orders->set_name(kOrders);
      orders->set_appfeature("Ordre");
      state.orgConfig = std::move(config);
    });
    for (int i = 1; i < kListed; ++i) Persist(Sprintf("ph-%d", i), Order(Sprintf("ph-%d", i), 0));
    Persist(kHeadId, Changed(0));
  }

  double PersistSeconds() {
    return Stores([&](int change) {
      const std::string json = ToJson(Changed(change)).value();
      const Duration start = SystemClock().Monotonic();
      const planner::ByteResult stored =
          localorders::PersistPurchaseOrderLocally(app_.env(), app_.state(), kHeadId, json);
      const Duration took = SystemClock().Monotonic() - start;
      if (!stored.Failure.empty()) std::fprintf(stderr, "%s\n", stored.Failure.c_str());
      return took;
    });
  }

  // The order's feature as the store writes it, in one write.
  double FloorSeconds() {
    const auto db = orderdb::orderSyncDB(app_.state(), kHeadId).value();
    return Stores([&](int change) {
      model::AttributeFeature feature{
          .Attributes = {{orderdb::kHeadIdAttribute, kHeadId},
                         {orderdb::kModifiedAttribute, 1.8e9},
                         {orderdb::kModifiedByAttribute, app_.state()->email},
                         {orderdb::kValueAttribute, ToJson(Changed(change)).value()}}};
      const Duration start = SystemClock().Monotonic();
      store::PersistFeatures(db->db(), {model::Feature(std::move(feature))}, app_.state()->clientId)
          .status.value();
      return SystemClock().Monotonic() - start;
    });
  }

 private:
  void Persist(const std::string& head_id, const purchaseorder::SDPurchaseOrder& order) {
    const planner::ByteResult stored = localorders::PersistPurchaseOrderLocally(
        app_.env(), app_.state(), head_id, ToJson(order).value());
    if (!stored.Failure.empty()) std::fprintf(stderr, "%s\n", stored.Failure.c_str());
  }

  // The median of the best of a few rounds, in seconds per store: `store(n)` makes change n and
  // answers how long its store took. The events are let go of as they come.
  template <class Store>
  double Stores(const Store& store) {
    return fixture::BestMedianSeconds(kRounds, kSaves, [&] {
      const Duration took = store(++changes_);
      if (changes_ % 10 == 0) app_.events().Take();
      return took;
    });
  }

  fixture::PlannerApp app_;
  int changes_ = 0;
};

}  // namespace

void MeasurePurchaseOrders() {
  fixture::SilenceLog();
  Orders orders;
  const double floor = orders.FloorSeconds();
  const double persist = orders.PersistSeconds();
  std::printf("purchaseorders.persist_ms %.3f\n", persist * 1e3);
  std::printf("purchaseorders.floor_ms %.3f\n", floor * 1e3);
  std::printf("purchaseorders.persist_ratio %.2f\n", persist / floor);
}

}  // namespace ovra
