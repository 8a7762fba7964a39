// A stand-in for the sync server, which keeps collections for any number of clients.
//
//   standin::SyncServer server;
//   server.SetLayer("ABStand", fixture::LayerWith({{"job"}}));
//   server.Put("ABStand", "id-1", {{"job", "17"}});
//   auto created = NewSyncClientDatabase({}, true, setup, server.NewClient(), nullptr);
//
// A collection holds one entry per global id, an object or a delete, in order of object version and
// global id. A push gets one new version and is applied before its answer is made, so the last to
// arrive wins and a client gets its own writes back. An answer holds the entries after the
// request's delimiter that pass its filter, at most `BatchSize` of them; deletes always pass. It
// carries the layer document when the delimiter is absent, empty or the largest, or older than the
// document's last change. A collection without a layer is a 404.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/oqtime/clock.h"
#include "base/task/guarded.h"
#include "base/value/value.h"
#include "geo/geometry/geometry.h"
#include "model/collection/collection.h"
#include "sync/server/wired_client.h"
#include "testing/http/server.h"
#include "testing/sync/connected_features.h"
#include "testing/sync/matrikkel_query.h"
#include "testing/sync/reports.h"
#include "testing/sync/skogfond_relay.h"
#include "testing/sync/sync_orders.h"

namespace ovra::standin {

// Threads may share it. Naming a collection that has no layer ends the process.
class SyncServer {
 public:
  // The bearer token that it accepts until SetTokenCheck(), and that NewClient() sends.
  static constexpr std::string_view kToken = "sync-token";

  // Object versions are the clock's milliseconds, or as much more as it takes to rise.
  explicit SyncServer(const Clock& clock = SystemClock());
  ~SyncServer();

  std::string url() const { return server_.url(); }
  // The real client, with the client id "s". Without `http` it has connections of its own.
  std::shared_ptr<syncserver::WiredSyncServerClientWithAuth> NewClient(
      std::shared_ptr<http::InternetClient> http = nullptr) const;

  // For the log of requests, and for faults. The routes are "GET /ping", "POST /sync",
  // "POST /sync/batch", "GET /sync/{collection}/atomic_int", "POST /skogfond/{orgnr}",
  // "GET /reports/{report}", "POST /sync/query_sync_orders", "POST /matrikkel-query" and
  // "POST /connectedfeatures".
  HttpServer& server() { return server_; }

  // --- Content

  // Adds the collection, or changes its layer document.
  model::CollectionPtr SetLayer(std::string_view collection,
                                const featurelayer::FeatureLayerInfo& layer);
  model::CollectionPtr Collection(std::string_view collection) const;

  // As another client's push. The first form fills in the global-id attribute.
  void Put(std::string_view collection, std::string_view global_id, ValueMap attributes = {},
           const std::optional<geometry::Geometry>& geom = std::nullopt);
  void Put(std::string_view collection, std::vector<pb::PBSlimFeature> features);
  void Delete(std::string_view collection, std::string_view global_id);

  // The objects by global id, and the ids of the deletes.
  std::map<std::string, pb::PBSlimFeature> Rows(std::string_view collection) const;
  std::set<std::string> Deletes(std::string_view collection) const;
  // One attribute of one object; null when there is no such object or value.
  Value Attribute(std::string_view collection, std::string_view global_id,
                  std::string_view name) const;

  // The number that the collection's counter gives next. Any name has one, which starts at 1.
  void SetNextAtomicInt(std::string_view collection, int64_t next);

  // --- Behaviour

  // Decides which bearer tokens are good. A request with another, or without one, is a 401.
  void SetTokenCheck(std::function<bool(std::string_view token)> accepts);

  // Batches are then answered 204, with this "Retry-After" unless it is empty.
  void DisableBatches(std::string retry_after = "");
  void EnableBatches();

  // Answers the collection's items in batches with this error; none ends that.
  void FailBatchItems(std::string_view collection, std::optional<pb::PBSyncBatchItemError> error);

  // Answers the collection's single exchanges with this status; none ends that.
  void FailExchanges(std::string_view collection, std::optional<int> status);

  // Called for every exchange, single or in a batch, when its push has been applied and its answer
  // made but not yet sent: the place to do something "in flight", or to spoil the answer. It runs
  // on the request's thread under no lock. Null removes it.
  using ExchangeHook = std::function<void(const pb::PBSyncInput&, pb::PBSyncOutput&)>;
  void OnExchange(ExchangeHook hook);

  // The exchanges in the log of requests, single or in batches, in order.
  std::vector<pb::PBSyncInput> Inputs() const;

  // The forest-fund relay, "POST /skogfond/{orgnr}".
  SkogfondRelay& skogfond() { return *skogfond_; }

  // "GET /signer-login" answers the e-signing account in the headers "u", "p" and "c" to a caller
  // that sends any "Authorization"; without an account, or without that header, 403.
  struct SignerLogin {
    std::string user, password, company;
  };
  void SetSignerLogin(std::optional<SignerLogin> login);

  // The reports, "GET /reports/{report}".
  SyncReports& reports() { return *reports_; }

  // The order search, "POST /sync/query_sync_orders".
  SyncOrders& orders() { return *orders_; }

  // The cadastre, "POST /matrikkel-query".
  MatrikkelQuery& matrikkel() { return *matrikkel_; }

  // The search for earlier harvests, "POST /connectedfeatures".
  ConnectedFeatures& connected() { return *connected_; }

 private:
  class State;

  const std::unique_ptr<State> state_;
  const std::unique_ptr<SkogfondRelay> skogfond_ = std::make_unique<SkogfondRelay>();
  const std::unique_ptr<SyncReports> reports_ = std::make_unique<SyncReports>();
  const std::unique_ptr<SyncOrders> orders_ = std::make_unique<SyncOrders>();
  const std::unique_ptr<MatrikkelQuery> matrikkel_ = std::make_unique<MatrikkelQuery>();
  const std::unique_ptr<ConnectedFeatures> connected_ = std::make_unique<ConnectedFeatures>();
  task::Guarded<std::optional<SignerLogin>> signer_login_;
  HttpServer server_;
};

}  // namespace ovra::standin
