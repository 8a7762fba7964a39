// The planner's state for the current login and organisation: the application core's services it
// was handed, the organisation's configuration and the values that come with a login. A set-up or
// a change of organisation replaces it whole; see env.h for how operations read it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/oqtime/time.h"
#include "devadav/state/upload_queue_slot.h"
#include "org/appconfig/config.h"
#include "org/orgconfig/client.h"
#include "proxy/server/cache_server.h"
#include "rireroro/release/release.h"
#include "schema/events/callbacks.h"
#include "schema/messages/messages.h"
#include "services/propertyinfo/forest_area.h"
#include "store/ags/feature_server.h"
#include "sync/registry/sync_dbs.h"
#include "sync/server/server_client.h"

namespace ovra::auth {
class Auth;
}
namespace ovra::maptokens {
class WrappyClient;
}
namespace ovra::memorycache {
template <class V>
class Cache;
}
namespace ovra::tradeclient {
class PlannerClient;
class OrderController;
}  // namespace ovra::tradeclient

namespace ovra::planner {

class CollectionChanges;

// The login of the trade system's identity service. Nothing in this library sets it.
struct VsysIDLoginParams {
  std::string clientID;
  std::string accessToken;
  std::string refreshToken;
};

// Every member may be empty; an operation that needs one that is empty fails.
struct PlannerState {
  std::shared_ptr<Callbacks> callbacks;  // Receives the host events.
  // Takes the planner's changes of the collections in place of their host events; see changes.h.
  std::shared_ptr<CollectionChanges> changes;
  std::shared_ptr<syncserver::SyncServerClient> syncServer;
  syncdbs::SyncDbsPtr syncDbs;
  std::shared_ptr<ags::FeatureServer> featureServer;
  // The timber orders in the sync databases, and the trade client: the trade system's, or the
  // library's own for an organisation without it.
  std::shared_ptr<tradeclient::OrderController> sdCtrl;
  std::shared_ptr<tradeclient::PlannerClient> sdClient;
  std::string clientId;  // This installation's.
  rireroro::BuildRelease release;
  std::string email;  // The user's login.
  std::shared_ptr<const appconfig::Config> appConfig;
  orgconfig::ConfigPtr orgConfig;
  std::shared_ptr<memorycache::Cache<std::string>> memCache;
  std::shared_ptr<maptokens::WrappyClient> httpLogoutClientWithAuth;
  propertyinfo::ProxyConfig propertyInfoProxy;
  std::string orgNum;
  std::shared_ptr<proxy::CacheServer> cacheServer;
  std::string workingDir;
  std::shared_ptr<auth::Auth> Auth;
  // The core's: the production queue that comes with the trade client is registered there.
  std::shared_ptr<appstate::UploadQueueSlot> uploadQueueSlot;
  std::optional<VsysIDLoginParams> vsysIDLogin;
  // The user record of the maker's own login, when the app was activated by it. Nothing in this
  // library sets it.
  std::shared_ptr<const pb::PBUser> makerLoginUser;
};

using PlannerStatePtr = std::shared_ptr<const PlannerState>;

// Now by the clock of the sync databases (which tests set), else the system's: the time that
// documents are dated and named by.
Time DocumentTime(const PlannerState& state);

}  // namespace ovra::planner
