/*
 * Makes what a login consists of, each step using what the one before it left. PlanLogin fills in
 * the client id, the sync server's client, the collections and the filter, and initSyncDbs opens
 * the registry with them. The caller must put that registry in the login's SyncDbs before
 * setupFeatureServer, which serves it. Errors are returned to the caller, and a step that fails
 * ends there.
 */
#include "devadav/setup/login_parts.h"

#include <algorithm>
#include <utility>

#include "auth/user/user.h"
#include "base/cache/values.h"
#include "base/crypto/random.h"
#include "base/http/ports.h"
#include "base/log/log.h"
#include "base/oqenv/oqenv.h"
#include "devadav/hooks/reporter.h"
#include "devadav/joblayer/rewriter.h"
#include "devadav/setup/collections.h"
#include "services/cloudstorage/providers.h"

namespace ovra::appsetup {
namespace {

constexpr char kClientIdKey[] = "client_id";
constexpr int kFirstFeatureServerPort = 8020;

// A stored id is returned as it is, also if the user's number has changed since. A new one joins
// the number, five random characters and a suffix: number 555 and "aB3xY" give "555_aB3xY_stg", or
// "555_aB3xY_" in production.
Result<std::string> setClientID(const appstate::Snapshot& app) {
  ASSIGN_OR_RETURN(std::string id, cache::StringFromCacheDefaultEmpty(app.store(), kClientIdKey));
  if (!id.empty()) return id;
  ASSIGN_OR_RETURN(const pb::PBUser me, auth::PBGetMe(app.auth()));
  id = Sprintf("%v_%v_%v", me.mobilenumber(), crypto::RandomAlphanumeric(5),
               app.config().Prod ? "" : "stg");
  // The id is returned only once it is stored. If a failure here were ignored, the next login
  // would make up a different one.
  RETURN_IF_ERROR(cache::BytesToCache(app.store(), kClientIdKey, id));
  return id;
}

Result<std::shared_ptr<syncserver::WiredSyncServerClientWithAuth>> setupSyncServer(
    const appstate::Environment& env) {
  std::string url = oqenv::LocalSyncServerURL();
  // A local URL from the environment wins over the configured one. Only when both are empty does
  // the set-up fail.
  if (url.empty()) {
    url = env.Config.SyncServer;
  } else {
    log::Infof("Using custom sync server url: %v", url);
  }
  if (url.empty()) return Errorf("config missing URL for sync server root");
  log::Debugf("Setting up sync server at %v", url);
  return syncserver::NewWiredSyncServerClientWithAuth(url, "s", env.httpClient, env.Auth,
                                                      env.clock);
}

Duration SyncIntervalOf(const appdoc::Config& config) {
  // A longer one would not fit in a Duration.
  constexpr int64_t kLongestSeconds = 1'000'000'000;
  // Zero or less means not configured: 60 seconds in production and 10 elsewhere. Otherwise 45
  // gives 45 seconds, and 5'000'000'000 is cut to 1'000'000'000 while it is still a plain number,
  // before it is converted.
  if (config.SyncIntervalSeconds <= 0) return config.Prod ? 60s : 10s;
  return std::chrono::seconds(std::min(config.SyncIntervalSeconds, kLongestSeconds));
}

}  // namespace

Result<appstate::Login> PlanLogin(const appstate::Snapshot& app,
                                  const std::vector<std::string>& org_nums,
                                  const SyncFilterFactory& make_filter) {
  appstate::Login login{.OrgNums = org_nums};
  // The id may already be stored when a later step fails, and the next attempt then uses the same
  // one.
  ASSIGN_OR_RETURN(login.ClientID, setClientID(app));
  ASSIGN_OR_RETURN(const pb::PBUser me, auth::GetMe(app.auth(), cache::kCacheWebRefresh));
  ASSIGN_OR_RETURN(login.syncServer, setupSyncServer(app.env()), "unable to setup sync server");
  ASSIGN_OR_RETURN(syncconfig::BuiltSyncConfig built, CollectionsToSync(app, org_nums, me));
  login.SyncConfig = std::move(built.collections);
  login.allAccessConfigs = std::move(built.all_feature_access);
  // The filter is made from the login's own SyncConfig, so this must come after the collections
  // have been moved there.
  login.syncFilter = make_filter(app.store(), login.SyncConfig);
  return login;
}

Result<syncdbs::SyncDbsPtr> initSyncDbs(const appstate::Snapshot& app,
                                        const appstate::Login& login) {
  // The clock is passed as a bare pointer and must outlive the registry, while the reporter shares
  // ownership of the environment.
  return syncdbs::NewSyncDbs(
      Context(),
      {.Server = login.syncServer,
       .WorkingDir = app.env().WorkingDir,
       .ClientId = login.ClientID,
       .SyncInterval = SyncIntervalOf(app.config()),
       .Callback = std::make_shared<apphooks::Reporter>(app.shared_env()),
       .ShouldSync = login.syncFilter,
       .AttachmentTargetProvider =
           std::make_shared<cloudstorage::CloudStorageAttachmentTargetProvider>(),
       .SessionUploadTargetProvider =
           std::make_shared<cloudstorage::CloudStorageSessionUploadTargetProvider>(),
       .InitialDumpDownloader = std::make_shared<cloudstorage::CloudStorageInitialDumpDownloader>(),
       .clock = &app.clock()});
}

Result<std::shared_ptr<ags::FeatureServer>> setupFeatureServer(const appstate::Snapshot& app,
                                                               const appstate::Login& login) {
  // The port found may be another than 8020, so it is logged.
  const int port = http::GetAvailablePort(kFirstFeatureServerPort);
  auto server = ags::NewFeatureServer(login.SyncDbs, login.ClientID, port);
  log::Debugf("Feature server starting at port %v", port);
  // The rewriter and the edit hook are both installed before Start, so that the first request
  // already meets them.
  joblayer::InstallRewriter(app, login.SyncDbs, *server);
  // An edit on the map is a local change, which the caches, the search and the host hear of as of
  // one that sync brings in.
  server->SetEditHook([reporter = std::make_shared<apphooks::Reporter>(app.shared_env())](
                          const std::string& collection, const std::vector<std::string>& saved,
                          const std::vector<std::string>& deleted) {
    // The hook shares ownership of the reporter, which thus lives as long as the hook.
    reporter->SyncCollectionUpdated(collection, saved, deleted);
  });
  RETURN_IF_ERROR(server->Start(), "start feature server");
  return server;
}

}  // namespace ovra::appsetup
