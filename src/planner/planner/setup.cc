#include "planner/planner/setup.h"

#include <utility>

#include "auth/user/user.h"
#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "org/appconfig/client.h"
#include "planner/planner/org_config.h"

namespace ovra::planner {
namespace {

constexpr char kStagingSdEnv[] = "stg.";

// What the core has now, in place of what the planner had of an earlier login or organisation.
// The app configuration and the release depend on neither, and stay until they are read again.
void TakeCoreServices(Planner& planner, const PlannerSetup& setup) {
  planner.Update([&](PlannerState& s) {
    if (setup.events) s.callbacks = setup.events;
    if (setup.changes) s.changes = setup.changes;
    s.clientId.clear();
    s.orgNum.clear();
    s.orgConfig = nullptr;
    const appstate::Snapshot* app = setup.app ? &*setup.app : nullptr;
    s.syncServer = app ? app->login().syncServer : nullptr;
    s.syncDbs = app ? app->login().SyncDbs : nullptr;
    s.featureServer = app ? app->login().FeatureServer : nullptr;
    s.cacheServer = app ? app->CacheServer() : nullptr;
    s.workingDir = app ? app->env().WorkingDir : "";
    s.Auth = app ? app->env().Auth : nullptr;
    s.uploadQueueSlot = app ? app->env().uploadQueue : nullptr;
  });
}

// The organisation's planner configuration, with the collections that the core syncs.
Status LoadOrgConfig(Planner& planner, const PlannerSetup& setup, const std::string& org_num,
                     const std::string& sd_env) {
  ASSIGN_OR_RETURN(
      const orgconfig::ConfigPtr loaded,
      OrgConfig(setup.app->shared_store(), org_num, sd_env, false, planner.configClient()->Host()));
  auto config = std::make_shared<pb::Config>(*loaded);
  *config->mutable_sync()->mutable_collections() = setup.app->login().SyncConfig;
  planner.SetOrgConfig(std::move(config));
  return {};
}

Status LoadAppConfig(Planner& planner, const PlannerSetup& setup, const std::string& sd_env) {
  const bool prod = setup.app && setup.app->config().Prod;
  const rireroro::BuildRelease release = rireroro::BuildReleaseFor(prod, sd_env, kPlannerApp);
  planner.Update([&](PlannerState& s) { s.release = release; });
  ASSIGN_OR_RETURN(
      appconfig::Config config,
      appconfig::GetAppConfigForReleaseOnServer(
          planner.configClient()->Host(), release.ConfigRelease(), setup.app->shared_store()));
  planner.SetAppConfig(std::make_shared<const appconfig::Config>(std::move(config)));
  return {};
}

}  // namespace

std::string PlannerSdEnv(const std::optional<appstate::Snapshot>& app) {
  return app && app->config().Prod ? "" : kStagingSdEnv;
}

Status SetUpPlanner(Planner& planner, const PlannerSetup& setup) {
  // Two set-ups at once, for two organisations, could otherwise leave one organisation's number
  // beside the other's configuration; the later one now reads the organisation that is current
  // when it runs.
  const auto set_up = planner.LockSetUp();
  TakeCoreServices(planner, setup);
  const OrganisationHooks& hooks = planner.env().organisationHooks();
  if (!setup.app) {
    log::Debugf("PBGetMe not ready: %v", "no application core");
    hooks.RunOrganisationChosen("");
    return {};
  }
  const Result<pb::PBUser> user = auth::PBGetMe(setup.app->auth());
  if (!user) {
    log::Debugf("PBGetMe not ready: %v", user.error());
    hooks.RunOrganisationChosen("");
    return {};
  }

  const std::string sd_env = PlannerSdEnv(setup.app);
  if (const Result<std::string> id = planner.EnsureClientIdExists(user->mobilenumber(), sd_env)) {
    log::Debugf("ClientId is %v", text::ClientIdForLog(*id));
  } else {
    log::Errorf("Unable to set clientId: %v", id.error());
  }

  if (!setup.currentOrgNum) return Errorf("no reader of the current organisation number");
  ASSIGN_OR_RETURN(const std::string org_num, setup.currentOrgNum());
  planner.Update([&](PlannerState& s) { s.orgNum = org_num; });
  hooks.RunOrganisationChosen(org_num);
  if (org_num.empty()) {
    log::Debug("Cannot set up planner, no orgNum");
  } else {
    RETURN_IF_ERROR(LoadOrgConfig(planner, setup, org_num, sd_env));
  }
  return LoadAppConfig(planner, setup, sd_env);
}

}  // namespace ovra::planner
