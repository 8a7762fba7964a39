// The planner: the one object through which the planner's operations reach the application core's
// services and the organisation's planner configuration.
//
// The Planner is a composition root. What it works with is a PlannerState, an immutable snapshot
// that a setter replaces whole; an operation takes one with state() when it begins and uses only
// that, so a change of organisation in the meantime never mixes two organisations' data. The
// services in it belong to the application core: the Planner only refers to them.
//
// Threads may share a Planner.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "org/appconfig/config.h"
#include "org/configserver/client.h"
#include "org/orgconfig/client.h"
#include "planner/planner/env.h"
#include "planner/planner/host_events.h"
#include "planner/planner/results.h"
#include "planner/planner/state.h"
#include "proxy/server/cache_server.h"

namespace ovra::planner {

class Planner {
 public:
  // Fails with "configClient is required" without a client. All else starts empty.
  static Result<std::shared_ptr<Planner>> NewPlannerForZedaVudav(
      std::shared_ptr<configserver::Client> config_client);

  const std::shared_ptr<configserver::Client>& configClient() const { return env_.configClient(); }

  // What the planner's operations are handed; see env.h.
  PlannerEnv& env() { return env_; }

  // The snapshot that an operation works with. Never null.
  PlannerStatePtr state() const { return env_.state(); }

  // Replaces the state with a changed copy. The setters below are the usual way; this one serves
  // the code that embeds the planner, for the members that no setter has. `change` runs under the
  // state's lock, so it must not use the planner.
  void Update(const std::function<void(PlannerState&)>& change);

  void SetCallbacks(std::shared_ptr<Callbacks> sink);
  void SetSyncDbs(syncdbs::SyncDbsPtr dbs);
  void SetFeatureServer(std::shared_ptr<ags::FeatureServer> server);
  void SetCacheServer(std::shared_ptr<proxy::CacheServer> server);

  // Then installs the configuration's cache lifetimes in the caching proxy.
  void SetOrgConfig(orgconfig::ConfigPtr config);
  orgconfig::ConfigPtr GetOrgConfig() const { return state()->orgConfig; }
  Result<std::string> GetOrgConfigJSON() const;

  // Where a local browser-test server is configured, the planner keeps a copy whose
  // sensitive-species sources point to it; the document given is not changed.
  void SetAppConfig(std::shared_ptr<const appconfig::Config> config);
  Result<std::string> GetAppConfigJSON() const;

  std::string GetWorkingDir() const { return state()->workingDir; }

  // Reads the installation's client id from the key/value store, or makes and stores one; see
  // client_id.h. Then it is the state's clientId.
  Result<std::string> EnsureClientIdExists(std::string_view login_identifier,
                                           std::string_view sd_env);

  // The language, read from the key/value store: "nb_NO" or "en", or whatever was stored.
  StringResult GetLanguage();
  // A text that begins with "n" in any case chooses "nb_NO", any other "en". The choice holds for
  // the whole process, and is stored; a failure to store it is returned.
  Status SetLanguage(std::string_view language);

  // The events to the host. The object is also the sync engine's, the caching proxy's and the
  // identify handler's receiver, and an event sink for other modules.
  const std::shared_ptr<PlannerEvents>& events() const { return env_.events(); }

  // Installs, in the current caching proxy, the map-services document's cache lifetimes overlaid
  // with those of the organisation configuration's layers. Without a proxy it does nothing.
  void updateCacheExpirationProvider() const;

  // Held by a set-up from its first step to its last, so that two set-ups never interleave their
  // steps; see setup.h.
  [[nodiscard]] std::unique_lock<std::mutex> LockSetUp() { return std::unique_lock(set_up_); }

 private:
  explicit Planner(std::shared_ptr<configserver::Client> config_client);

  PlannerEnv env_;
  std::mutex set_up_;
};

// The device model that the host reports, for the whole process; empty until it is set.
void SetDeviceModel(std::string_view model);
std::string DeviceModel();

}  // namespace ovra::planner
