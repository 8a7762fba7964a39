// Starting the core, and its end.

#include "devadav/core/devadav.h"

#include <atomic>
#include <stdexcept>
#include <utility>

#include "auth/user/user.h"
#include "base/http/ports.h"
#include "base/log/log.h"
#include "base/task/sleep.h"
#include "base/task/timer.h"
#include "base/value/json_util.h"
#include "devadav/attachments/attachments.h"
#include "devadav/client/app_client.h"
#include "devadav/core/process.h"
#include "devadav/core/screen_entries.h"
#include "devadav/hooks/reporter.h"
#include "devadav/setup/admin_org.h"
#include "devadav/setup/org_nums.h"
#include "devadav/texts/language_choice.h"

namespace ovra::appcore {
namespace {

constexpr int kProxyPorts = 20;

// Whether a core is started, or is being started.
std::atomic<bool> started = false;

// Without a proxy, which reports to the environment and so comes after it.
appstate::EnvironmentPtr NewEnvironment(const StartOptions& options) {
  const appdoc::Config& config = options.Config;
  const std::string working_dir = setupWorkingDir(options.DataFolder, config.AppName, config.Prod);
  auto auth = std::make_shared<auth::Auth>(
      auth::Options{.AuthServer = config.AuthServer,
                    .sdEnv = config.Prod ? "" : "stg.",
                    .configServerURL = options.configClient->URL().String(),
                    .test_build = options.isTestBuild,
                    .clock = options.clock},
      nullptr, std::make_shared<secrets::SecretStore>(working_dir, options.key_ring));
  return std::make_shared<appstate::Environment>(
      appstate::StartUp{.Config = config,
                        .WorkingDir = working_dir,
                        .Auth = std::move(auth),
                        .httpClient = NewAppHttpClient(config.AppName),
                        .configClient = options.configClient,
                        .isTestBuild = options.isTestBuild,
                        .isAndroid = options.isAndroid,
                        .clock = options.clock});
}

std::vector<std::string> OrgNumsAtStart(const appstate::Environment& env, task::Group& background) {
  if (auto chosen = appsetup::ChosenOrgNumToSetUp(*env.Auth->store(), env.Config.AppName)) {
    return {*std::move(chosen)};
  }
  Result<std::vector<std::string>> org_nums = appsetup::getOrgNumsFromAuth(env.Auth, background);
  if (org_nums) return *std::move(org_nums);
  log::Infof("Unable to get orgNums from auth: %v", org_nums.error());
  return {};
}

// What fails here is tried again at the next start; until then the stored copies serve.
void RefreshAfterStart(const appstate::Snapshot& app) {
  const task::Timer timer("Job instructions may have changed, syncing attachments for active jobs");
  static_cast<void>(appattachments::syncAllAttachments(app));
  timer.Inform();
  static_cast<void>(auth::GetMe(app.auth(), cache::kWebThenCache));
  static_cast<void>(auth::PBUser(app.auth(), /*refresh=*/true));
}

}  // namespace

Result<std::unique_ptr<Devadav>> InitAndStart(StartOptions options) {
  // The current folder may be one that every user can write, such as /tmp.
  if (options.DataFolder.empty()) return Errorf("DataFolder is required");
  if (!options.configClient) return Errorf("configClient is required");
  if (!options.syncFilter) return Errorf("syncFilter is required");
  if (started.exchange(true)) return Errorf("already started");

  JSONDump(options.Config, "InitAndStart in folder %v", options.DataFolder);
  std::unique_ptr<Devadav> core(new Devadav(NewEnvironment(options), options));
  RETURN_IF_ERROR(core->Start());
  PrintBuildStuff();
  return core;
}

Devadav::Devadav(appstate::EnvironmentPtr env, const StartOptions& options)
    : env_(std::move(env)),
      client_(std::make_shared<appclient::AppClient>(env_)),
      sync_filter_(options.syncFilter),
      crash_log_(options.crash_log),
      screens_(FilledScreenTable()) {}

Devadav::~Devadav() {
  StopLogin();
  env_->clearLoggedInRuntimeState();
  if (const auto cache_server = auth().cacheServer()) {
    if (const Status closed = cache_server->Shutdown(); !closed) {
      log::Warnf("Unable to stop cache server: %v", closed.error());
    }
  }
  background_.Wait();
  ClearStartedFlag();
}

void Devadav::ClearStartedFlag() {
  if (std::exchange(holds_started_flag_, false)) started = false;
}

Status Devadav::Start() {
  RETURN_IF_ERROR(setupCacheServer());
  log::Debugf("Cache server started at port %v", auth().store()->Port());

  // A user who is not logged in, or has no organisation, needs these as well.
  configureCacheRequestHeaders();
  if (const Status set_up = SetupWithOrgNums(OrgNumsAtStart(*env_, background_)); !set_up) {
    log::Errorf("setupAfterUserLoggedIn failed: %v", set_up.error());
    // A set-up that completed without some collections, which could not be fetched for the first
    // time without the network say, leaves the others to work with. The next start tries again.
    if (!env_->syncDbsReady) return set_up;
  }
  apptexts::GetLanguage(*auth().store());
  if (auth().IsLoggedIn()) background_.Spawn([app = snapshot()] { RefreshAfterStart(app); });
  return {};
}

Status Devadav::setupCacheServer() {
  ASSIGN_OR_RETURN(
      auto cache_server,
      proxy::NewCacheServer(env_->WorkingDir, NewAppHttpClient("devadav"), env_->configClient,
                            {.Ports = http::GetAvailablePorts(kProxyPorts, http::kFirstLocalPort),
                             .CacheControl = proxy::WithDefaultCacheControl(),
                             .clock = &env_->clock}));
  RETURN_IF_ERROR(cache_server->Start(std::make_shared<apphooks::Reporter>(env_)),
                  "start cache server");
  auth().WithCacheServer(std::move(cache_server));
  return {};
}

void Devadav::configureCacheRequestHeaders() {
  // Of two renderings at once, the one that is installed last must have the later token.
  const std::lock_guard lock(headers_mutex_);
  const auto cache_server = auth().cacheServer();
  if (!cache_server || !env_->Config.RequestHeaders) return;
  cache_server->SetRequestHeaders(appconfig::ToHeader(*env_->Config.RequestHeaders, &auth()));
}

void Devadav::TestCrash() const {
  task::Spawn([crash_log = crash_log_, &clock = env_->clock] {
    crashlog::Recover(crash_log, [&clock] {
      log::Error("Crashing for testing purposes");
      task::Sleep(3s, clock);
      throw std::runtime_error("test crash");
    });
  });
}

}  // namespace ovra::appcore
