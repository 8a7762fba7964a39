// What the controller's tests share: the sync, configuration and trade stand-ins, the real proxy
// and a real registry, and a controller over them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/value.h"
#include "org/orgconfig/client.h"
#include "rireroro/controller/controller.h"
#include "rireroro/vsys/vsys.h"
#include "testing/check/check.h"
#include "testing/collection/collection.h"
#include "testing/config_server/config_server.h"
#include "testing/proxy/proxy.h"
#include "testing/registry/registry.h"
#include "testing/sync/sync_server.h"
#include "testing/trade_client/trade_client.h"

namespace ovra::controller {

inline constexpr std::string_view kOrg = fixture::TradeClient::kOrgNum;
inline constexpr std::string_view kWorkTeam = "999888777";

// Every collection of the tests has these fields.
inline featurelayer::FeatureLayerInfo OrderLayer() {
  return fixture::LayerWith({{"_orderId"},
                             {"_serviceOrderId"},
                             {"_visibilityMode"},
                             {"_workTeamOrgNum"},
                             {"n", "Integer"},
                             {"tema"},
                             {"note"}});
}

// The alternatives of a filter as "key=value", then its requirements as "AND key=value".
inline std::vector<std::string> Describe(const pb::PBSyncInputFilter& filter) {
  // The forms are tried from the most specific: a list of values, an int32, a contained string,
  // and last the plain string. A string filter on _serviceOrderId for so-1 comes out as
  // "_serviceOrderId=so-1", while a contains filter has "~" where the "=" would be.
  const auto text = [](const pb::PBAttributeQueryFilter& f) {
    if (f.anyofval_size() > 0) {
      std::vector<std::string> values(f.anyofval().begin(), f.anyofval().end());
      return Sprintf("%v %v %v", f.key(), f.operator_(), values);
    }
    if (f.has_int32val()) return Sprintf("%v=%d", f.key(), f.int32val());
    if (f.has_containsstringval()) return Sprintf("%v~%v", f.key(), f.containsstringval());
    return Sprintf("%v=%v", f.key(), f.stringval());
  };
  // The filter's own order is kept, so a test that compares with ElementsAre also checks the order
  // in which alternatives were added.
  std::vector<std::string> described;
  for (const auto& f : filter.attributequeryfilter()) described.push_back(text(f));
  for (const auto& f : filter.requiredvaluefilter()) described.push_back("AND " + text(f));
  return described;
}

// Members are built in the order declared, and several need an earlier one: registry_ takes sync_,
// proxy_ takes the address of config_, vsys_ takes the client of trade_, and controller_ is made
// by NewController from proxy_, config_ and vsys_. It has to stay last.
class OrdersTest : public ::testing::Test {
 protected:
  // The layers are set once all members exist, controller_ included, so building a controller must
  // not depend on any layer or configuration.
  explicit OrdersTest(const std::vector<std::string>& collections) {
    for (const std::string& name : collections) sync_.SetLayer(name, OrderLayer());
  }

  // The release given here has to match the one in NewController, or Configure would fill a file
  // for another app than the controller's.
  static std::string ConfigFile() {
    return orgconfig::OrgConfigNameForRelease({.App = "planner"}, kOrg).value();
  }
  // Before the controller first reads it: configurations are memoised for the process.
  void Configure(std::string json) { config_.Put(ConfigFile(), std::move(json)); }

  // The nested order gets an id of its own: "co-1" is stored with the inner id "h-co-1", the form
  // tests pass where the inner id is wanted. The work team goes in as the seller's organisation
  // number.
  void PutOrder(std::string_view order_id, std::string_view service_order_id,
                std::string_view work_team = kWorkTeam) {
    trade_.server().PutFullContractorOrder(
        ValueMap{{"orderId", order_id},
                 {"serviceOrderId", service_order_id},
                 {"order", ValueMap{{"orderId", "h-" + std::string(order_id)},
                                    {"sellerParty", ValueMap{{"orgNum", work_team}}}}}});
  }

  // Only ProductionUploads and defaultFieldName are taken from the argument; anything else set in
  // it is ignored. Controllers made by one fixture share the proxy's store, so a second one reads
  // the order list that the first one wrote.
  ControllerPtr NewController(ControllerFields changed = {}) const {
    ControllerFields fields{.cache = proxy_.server(),
                            .configServerHost = config_.host(),
                            .Release = {.App = "planner"},
                            .ProductionUploads = changed.ProductionUploads,
                            .defaultFieldName = changed.defaultFieldName,
                            .sdClient = SdClientOver(vsys_)};
    return std::make_shared<Controller>(std::move(fields));
  }

  // A failed lookup of the database becomes the single entry "no database", which cannot be
  // mistaken for an empty filter, described as an empty list. Without a registry argument the
  // fixture's own is read.
  std::vector<std::string> Stored(std::string_view collection,
                                  const fixture::Registry* registry = nullptr) const {
    const fixture::Registry& dbs = registry ? *registry : registry_;
    const auto db = dbs->GetSyncDb(collection);
    if (!db) return {"no database"};
    return Describe((*db)->GetSyncFilter().value());
  }

  std::vector<std::string> LocalIds(std::string_view collection,
                                    const fixture::Registry* registry = nullptr) const {
    const fixture::Registry& dbs = registry ? *registry : registry_;
    std::vector<std::string> ids;
    // The column is read only to walk the rows: the ids are the keys, and the values are dropped.
    for (const auto& [id, value] : dbs.Column(collection, "_globalId")) ids.push_back(id);
    return ids;
  }

  // Goes through value(), so a list that cannot be read does not pass for an empty one.
  rireroro::OrdersEntry Listed() const { return controller_->GetOrders().value(); }

  standin::SyncServer sync_;
  fixture::Registry registry_{sync_};
  standin::ConfigServer config_;
  fixture::Proxy proxy_{SystemClock(), config_.url()};
  fixture::TradeClient trade_;
  const std::shared_ptr<vsys::Client> vsys_ =
      std::make_shared<vsys::Client>(trade_.shared_client());
  const ControllerPtr controller_ = NewController();
};

}  // namespace ovra::controller
