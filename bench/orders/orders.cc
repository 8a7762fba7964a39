// The timber-order controller: adding an order whose collections are slow to make, and restoring
// many orders whose databases are all in place.

#include "bench/orders/orders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "org/companies/registry.h"
#include "rireroro/controller/controller.h"
#include "sync/messages/filters.h"
#include "testing/bench/timing.h"
#include "testing/collection/collection.h"
#include "testing/config_server/config_server.h"
#include "testing/proxy/proxy.h"
#include "testing/registry/registry.h"

namespace ovra::controller {
namespace {

constexpr int kSlowCollections = 30;
// Thirty such waits one after another take at least 1.5 s, while side by side they can pass in
// about 50 ms. That gap is what orders.add_ratio makes visible.
constexpr auto kFirstSync = std::chrono::milliseconds(50);
constexpr int kOrders = 200;
constexpr int kPlacedCollections = 40;
constexpr int kRounds = 3;

// Aborts in every build, unlike assert, which NDEBUG removes. A step that failed would otherwise
// be timed as if it had done its work.
void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "orders bench: %s\n", what);
    std::abort();
  }
}

// For a count of 2 this lists AB00 and AB01, with a comma before each name but the first. The
// names must match the layers that the Orders constructor sets up.
std::string Collections(int count) {
  std::string json = R"({"sync": {"collections": [)";
  for (int i = 0; i < count; ++i) {
    json += Sprintf(R"(%s{"name": "AB%02d", "indexFields": ["_orderId"]})", i ? "," : "", i);
  }
  return json + "]}}";
}

class Orders {
 public:
  Orders() {
    // Enough layers for the larger of the two measurements, AB00 to AB39, since both use this
    // class.
    for (int i = 0; i < std::max(kSlowCollections, kPlacedCollections); ++i) {
      server_.SetLayer(Sprintf("AB%02d", i),
                       fixture::LayerWith({{"_orderId"}, {"_visibilityMode"}, {"note"}}));
    }
    server_.server().SetLogging(false);
  }

  // Adds get a new controller each time, so that nothing an earlier controller kept in memory
  // shortens a later add. The proxy's server is still shared between them.
  ControllerPtr NewController() const {
    return std::make_shared<Controller>(ControllerFields{.cache = proxy_.server(),
                                                         .configServerHost = config_.host(),
                                                         .Release = {.App = "planner"}});
  }

  // Publishes a configuration of so many collections for an organisation of its own.
  std::string Organisation(std::string_view org_num, int collections) {
    // The release named here must be the one that NewController gives its controllers, since the
    // configuration's name is derived from it.
    config_.Put(orgconfig::OrgConfigNameForRelease({.App = "planner"}, org_num).value(),
                Collections(collections));
    return std::string(org_num);
  }

  // Each collection's first exchange is held, as a large first pull would be.
  void HoldFirstSyncs() {
    server_.OnExchange([this](const pb::PBSyncInput& input, pb::PBSyncOutput&) {
      bool first;
      {
        // Held only while the set is looked up, and let go before the sleep. Sleeping under the
        // lock would make the exchanges wait for one another, and syncs that run side by side
        // would look as slow as syncs in a row.
        const std::lock_guard lock(mutex_);
        first = held_.insert(input.collection()).second;
      }
      if (first) std::this_thread::sleep_for(kFirstSync);
    });
  }

  double Add(const Controller& controller, std::string_view org_num, std::string_view order) {
    {
      const std::lock_guard lock(mutex_);
      // Makes every collection's next exchange count as a first one again, so each add meets the
      // same delays.
      held_.clear();
    }
    // A new registry for each add, made before the clock starts, so that databases from an earlier
    // round are not found in it.
    const fixture::Registry dbs(server_);
    return fixture::Seconds([&] {
      Require(controller.AddOrder(org_num, order, dbs.shared(), std::nullopt).has_value(),
              "AddOrder failed");
    });
  }

  standin::SyncServer server_;
  standin::ConfigServer config_;
  // Takes config_'s address, so it must be declared after config_.
  fixture::Proxy proxy_{SystemClock(), config_.url()};

 private:
  std::mutex mutex_;
  // The collections whose first exchange has come since the last Add began; guarded by mutex_.
  std::set<std::string> held_;
};

// Compares an organisation of 30 slow collections with one of a single slow collection, taking
// turns round by round. A ratio near 1 means that the waits overlap; one near 30 means that the
// collections are made one after another.
void MeasureAdd() {
  Orders orders;
  orders.HoldFirstSyncs();
  const std::string many = orders.Organisation(companies::Ulvmark().orgnum(), kSlowCollections);
  const std::string one = orders.Organisation("100000099", 1);
  std::vector<double> all, alone;
  for (int round = 0; round < kRounds; ++round) {
    const std::string order = Sprintf("co-%d", round);
    all.push_back(orders.Add(*orders.NewController(), many, order));
    alone.push_back(orders.Add(*orders.NewController(), one, order));
  }
  std::printf("AddOrder over %d collections %.3f s, over one %.3f s\n", kSlowCollections,
              fixture::Median(all), fixture::Median(alone));
  std::printf("orders.add_ratio %.2f\n", fixture::Median(all) / fixture::Median(alone));
}

// Lists 200 orders and gives all 40 databases a filter that already covers them, then times
// PopulateAdder, which should find nothing left to add. The floor is reading a filter once for
// each order and collection.
void MeasurePopulate() {
  Orders orders;
  const std::string org = orders.Organisation("100000099", kPlacedCollections);
  const ControllerPtr controller = orders.NewController();
  pb::PBSyncInputFilter everything;
  for (int i = 0; i < kOrders; ++i) {
    const std::string order = Sprintf("co-%d", i);
    Require(controller->updatePersistedOrderList(order, org, ListChange::kAdd).has_value(),
            "listing failed");
    *everything.add_attributequeryfilter() = syncmessages::StringFilter("_orderId", order);
  }
  *everything.add_attributequeryfilter() = syncmessages::StringFilter("_visibilityMode", "always");
  const fixture::Registry dbs(orders.server_);
  std::vector<syncdbs::SyncClientDatabasePtr> placed;
  for (int i = 0; i < kPlacedCollections; ++i) {
    placed.push_back(dbs.Add(Sprintf("AB%02d", i), everything));
    // The configuration names _orderId among its indexFields, so the index is made here, ahead of
    // the timed runs.
    Require(placed.back()->db().CreateAttributeIndexForFieldName("_orderId").has_value(), "index");
  }
  controller->PopulateAdder(dbs.shared());  // Warms the configuration and the files.

  std::vector<double> populate, reads;
  for (int round = 0; round < kRounds; ++round) {
    populate.push_back(fixture::Seconds([&] { controller->PopulateAdder(dbs.shared()); }));
    reads.push_back(fixture::Seconds([&] {
      // That is 200 * 40 = 8,000 filter reads a round.
      for (int order = 0; order < kOrders; ++order) {
        for (const auto& db : placed) Require(db->GetSyncFilter().has_value(), "read failed");
      }
    }));
  }
  for (const auto& db : placed) {
    // One entry for each of the 200 orders and one for _visibilityMode make 201. Any other number
    // means that populating changed a filter, and so did more than the work meant to be measured.
    Require(db->GetSyncFilter()->attributequeryfilter_size() == kOrders + 1, "filter changed");
  }
  std::printf(
      "PopulateAdder of %d orders over %d collections %.3f s, reading their filters %.3f s\n",
      kOrders, kPlacedCollections, fixture::Median(populate), fixture::Median(reads));
  std::printf("orders.populate_ratio %.2f\n", fixture::Median(populate) / fixture::Median(reads));
}

}  // namespace

// The log is set before either part starts, so that both are timed under the same logging.
void RunOrdersBench() {
  fixture::LogOnlyTrouble();
  MeasureAdd();
  MeasurePopulate();
}

}  // namespace ovra::controller
