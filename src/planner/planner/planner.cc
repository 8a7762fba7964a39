/*
 * Turns each setter into one replacement of the state, while the getters and the operations read
 * from a snapshot. Setting the organisation configuration also renews the cache lifetimes in the
 * caching proxy, and setting the application configuration first redirects two of its sources
 * where a local test server is configured. The client id and the language are kept through the
 * caching proxy of the current state. The device model stands apart from all this, in one slot for
 * the whole process.
 */
#include "planner/planner/planner.h"

#include <utility>

#include "base/log/log.h"
#include "base/oqenv/oqenv.h"
#include "base/value/json.h"
#include "org/mapservices/expiration.h"
#include "planner/planner/client_id.h"
#include "planner/planner/language.h"
#include "schema/json/message_json.h"

namespace ovra::planner {
namespace {

// The local browser-test server serves the sensitive-species data too.
std::shared_ptr<const appconfig::Config> WithBrowserTestSources(
    std::shared_ptr<const appconfig::Config> config) {
  // An empty address means that no such server is configured; the caller's own pointer is then
  // kept, without a copy. A null configuration stays null.
  const std::string server = oqenv::LocalSeleniumServerURL();
  if (server.empty() || config == nullptr) return config;
  auto local = std::make_shared<appconfig::Config>(*config);
  local->SensitiveArter = server + "/sensitivearter?format=sqlite&cacheexpirationdays=1";
  local->SensitiveArterRefresh = server + "/sensitivearter?format=sqlite&recreateifolderthandays=1";
  return local;
}

// Made at the first call and not deleted, so it can still be used while other static objects are
// destroyed at exit.
task::Guarded<std::string>& DeviceModelSlot() {
  static auto* const model = new task::Guarded<std::string>();
  return *model;
}

}  // namespace

Result<std::shared_ptr<Planner>> Planner::NewPlannerForZedaVudav(
    std::shared_ptr<configserver::Client> config_client) {
  if (config_client == nullptr) return Errorf("configClient is required");
  // The constructor is private, which std::make_shared cannot reach.
  return std::shared_ptr<Planner>(new Planner(std::move(config_client)));
}

Planner::Planner(std::shared_ptr<configserver::Client> config_client)
    : env_(std::move(config_client)) {}

void Planner::Update(const std::function<void(PlannerState&)>& change) { env_.Update(change); }

void Planner::SetCallbacks(std::shared_ptr<Callbacks> sink) {
  Update([&](PlannerState& s) { s.callbacks = std::move(sink); });
}

void Planner::SetSyncDbs(syncdbs::SyncDbsPtr dbs) {
  Update([&](PlannerState& s) { s.syncDbs = std::move(dbs); });
}

void Planner::SetFeatureServer(std::shared_ptr<ags::FeatureServer> server) {
  Update([&](PlannerState& s) { s.featureServer = std::move(server); });
}

// Installs no cache lifetimes in the new proxy: that takes a later SetOrgConfig or a call to
// updateCacheExpirationProvider.
void Planner::SetCacheServer(std::shared_ptr<proxy::CacheServer> server) {
  Update([&](PlannerState& s) { s.cacheServer = std::move(server); });
}

void Planner::SetOrgConfig(orgconfig::ConfigPtr config) {
  Update([&](PlannerState& s) { s.orgConfig = std::move(config); });
  // Must follow the Update, because it takes a snapshot of its own and would otherwise install the
  // lifetimes of the previous configuration.
  updateCacheExpirationProvider();
}

Result<std::string> Planner::GetOrgConfigJSON() const {
  const orgconfig::ConfigPtr config = GetOrgConfig();
  if (config == nullptr) return ToJson(pb::Config());
  return ToJson(*config);
}

void Planner::SetAppConfig(std::shared_ptr<const appconfig::Config> config) {
  config = WithBrowserTestSources(std::move(config));
  Update([&](PlannerState& s) { s.appConfig = std::move(config); });
}

Result<std::string> Planner::GetAppConfigJSON() const {
  const std::shared_ptr<const appconfig::Config> config = state()->appConfig;
  // Like an organisation configuration, one that is not loaded yet is an empty document.
  if (config == nullptr) return ToJson(appconfig::Config());
  return ToJson(*config);
}

Result<std::string> Planner::EnsureClientIdExists(std::string_view login_identifier,
                                                  std::string_view sd_env) {
  // The copied pointer keeps the proxy alive through the call, even if a setter replaces it
  // meanwhile.
  const std::shared_ptr<proxy::CacheServer> store = state()->cacheServer;
  if (store == nullptr) return Errorf("cannot read the client ID without a caching proxy");
  // A failure returns here, before the Update, and leaves the state's clientId as it was.
  ASSIGN_OR_RETURN(std::string id, EnsureClientId(*store, login_identifier, sd_env));
  Update([&](PlannerState& s) { s.clientId = id; });
  return id;
}

// The temporary snapshot lives until the call returns, which keeps the raw pointer valid. The
// pointer is null without a proxy.
StringResult Planner::GetLanguage() { return planner::GetLanguage(state()->cacheServer.get()); }

Status Planner::SetLanguage(std::string_view language) {
  return planner::SetLanguage(state()->cacheServer.get(), language);
}

void Planner::updateCacheExpirationProvider() const {
  // One snapshot supplies both the proxy and the configuration, and holding it keeps them alive
  // while raw pointers to them are in use.
  const PlannerStatePtr current = state();
  if (current->cacheServer == nullptr) return;
  proxy::CacheServer& server = *current->cacheServer;
  server.SetExpirationProvider(mapservices::AppExpirationProvider(
      current->orgConfig.get(), mapservices::DefaultExpirationProvider(server)));
}

void SetDeviceModel(std::string_view model) { DeviceModelSlot().Store(std::string(model)); }

std::string DeviceModel() { return DeviceModelSlot().Load(); }

}  // namespace ovra::planner
