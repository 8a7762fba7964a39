#include "planner/lifecycle/lifecycle.h"

#include "auth/session/auth.h"
#include "base/log/log.h"
#include "base/oqtime/time.h"
#include "base/task/task.h"
#include "base/text/strings.h"
#include "base/version/version.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/maintenance/maintenance.h"
#include "rireroro/tradeclient/order_controller.h"

namespace ovra::planner {
namespace {

constexpr std::chrono::seconds kDefaultSessionInterval = std::chrono::hours(1);

std::chrono::seconds SessionInterval(const PlannerState& state) {
  if (state.appConfig && state.appConfig->SessionIntervalSeconds > 0) {
    return std::chrono::seconds(state.appConfig->SessionIntervalSeconds);
  }
  return kDefaultSessionInterval;
}

// The first collection that the configuration names for each feature, in this order.
std::vector<std::string> CollectionsFirst(const PlannerState& state) {
  std::vector<std::string> first;
  if (!state.orgConfig) return first;
  for (std::string_view feature : {"Ordre", "Miljø"}) {
    for (std::string& name : orgconfig::CollectionsForFeature(state.orgConfig->sync(), feature)) {
      first.push_back(std::move(name));
    }
  }
  return first;
}

void SyncFirst(const PlannerState& state) {
  if (!state.syncDbs) return;
  const syncdbs::SyncClientSummaries summaries = state.syncDbs->SyncWithCollPrio(
      Context(), {.force = true, .pushOnly = false, .parallel = false}, CollectionsFirst(state));
  summaries.LogIfInteresting();
}

void StopFeatureServer(PlannerEnv& env, const PlannerState& state) {
  if (!state.featureServer) return;
  state.featureServer->Stop();
  env.Update([](PlannerState& next) { next.featureServer = nullptr; });
}

BoolResult LogoutWith(PlannerEnv& env, const PlannerStatePtr& state, bool check) {
  if (check) {
    const Result<std::vector<std::string>> pending = syncAndPendingCollections(env, state);
    if (!pending) {
      return {.Failure =
                  Sprintf("Kunne ikke sjekke usynkroniserte endringer: %v", pending.error())};
    }
    if (!pending->empty()) {
      return {.Failure = Sprintf("Usynkroniserte endringer i: %v", text::Join(*pending, ", "))};
    }
  }
  removeCredentials(env, state);
  // What other modules keep of this login goes before it does: the accounting customers'
  // register, for one, and the download that may be writing it.
  env.organisationHooks().RunBeforeLogout(state);
  BoolResult result;
  if (state->Auth) {
    result = NewBoolResultJustErr(state->Auth->Logout());
  } else {
    result = {.Failure = "Auth not initialized"};
  }
  // With the check passed, a change saved since then keeps its database: the check is no promise
  // that nothing will be written before the wipe.
  if (std::string failure = stopAndNukeSyncDbs(env, state, check); !failure.empty()) {
    return {.Failure = std::move(failure)};
  }
  log::Info("Planner stopped and logged out");
  return result;
}

}  // namespace

std::string PrintBuildStuff() {
  const version::BuildTexts build = version::versionBuildTexts();
  std::string text =
      Sprintf("Build path '%v' (%v), version '%v', hash '%v'", text::TrimSpace(build.ToolPath),
              text::TrimSpace(build.ToolHash), build.ToolVersion, text::TrimSpace(build.BuildHash));
  log::Debug(text);
  return text;
}

std::string Start(PlannerEnv&, const PlannerStatePtr& state) {
  log::Debug("Starting the planner's servers");
  PrintBuildStuff();
  std::string failures;
  if (state->cacheServer) {
    if (const Status started = state->cacheServer->Start(); !started) {
      failures += started.error().text() + " ";
    }
  }
  if (state->featureServer) {
    if (const Status started = state->featureServer->Start(); !started) {
      failures += started.error().text() + " ";
    }
  }
  // The task owns what it uses: the snapshot, not the env, which it does not need.
  task::Spawn([state] { SyncFirst(*state); });
  return failures;
}

void syncOnStart(PlannerEnv&, const PlannerStatePtr& state) { SyncFirst(*state); }

void teardown(PlannerEnv& env, const PlannerStatePtr& state) {
  StopFeatureServer(env, *state);
  if (state->syncDbs) {
    state->syncDbs->Shutdown();
    env.Update([](PlannerState& next) { next.syncDbs = nullptr; });
  }
  if (state->sdCtrl) state->sdCtrl->Shutdown();
}

std::string Stop(PlannerEnv& env, const PlannerStatePtr& state) {
  log::Debug("Planner stopping its servers");
  teardown(env, state);
  if (state->cacheServer) {
    if (const Status stopped = state->cacheServer->Shutdown(); !stopped) {
      log::Errorf("Unable to stop cache sever: %v", stopped.error());
    }
    env.Update([](PlannerState& next) { next.cacheServer = nullptr; });
  }
  log::Debug("Planner servers stopped");
  return "";
}

std::string stopAndNukeSyncDbs(PlannerEnv& env, const PlannerStatePtr& state, bool keep_unpushed) {
  const syncdbs::SyncDbsPtr dbs = state->syncDbs;
  Status weighed;
  if (keep_unpushed && dbs) {
    // Nothing may write while the databases are weighed: the feature server goes first, and the
    // registry then decides each database under its own lock.
    StopFeatureServer(env, *state);
    weighed = dbs->NukeUnlessPendingWithError();
  }
  if (std::string stopped = Stop(env, state); !stopped.empty()) return stopped;
  // A database left behind that has nothing to keep holds the user's data all the same.
  if (!weighed) return weighed.error().text();
  if (dbs && !keep_unpushed) {
    if (const Status nuked = dbs->NukeWithError(); !nuked) return nuked.error().text();
  }
  return "";
}

BoolResult Logout(PlannerEnv& env, const PlannerStatePtr& state) {
  return LogoutWith(env, state, true);
}

BoolResult LogoutDiscardingUnsyncedChanges(PlannerEnv& env, const PlannerStatePtr& state) {
  return LogoutWith(env, state, false);
}

Result<std::vector<std::string>> syncAndPendingCollections(PlannerEnv&,
                                                           const PlannerStatePtr& state) {
  if (!state->syncDbs) return std::vector<std::string>();
  state->syncDbs->Sync(Context(), {.force = true, .pushOnly = false, .parallel = true});
  return state->syncDbs->PendingLocalChangeCollections();
}

StringResult SyncAndCheckUnsyncedChanges(PlannerEnv& env, const PlannerStatePtr& state) {
  const Result<std::vector<std::string>> pending = syncAndPendingCollections(env, state);
  if (!pending)
    return NewStringResultErr(pending.error(), "Kunne ikke sjekke usynkroniserte endringer");
  return {.Success = text::Join(*pending, ", ")};
}

void pushSession(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id,
                 const SessionUpload& upload, const Clock& clock) {
  env.flights().Do<bool>(kSessionPushFlight, [&] {
    const Time now = clock.Now();
    {
      auto last = env.lastSessionPush().Lock();
      // The zero instant is no push yet. The time since the last is compared in whole seconds, as
      // configured: an interval of centuries does not fit the clock's range.
      if (*last != Time{} && std::chrono::floor<std::chrono::seconds>(oqtime::Sub(now, *last)) <
                                 SessionInterval(*state)) {
        return false;
      }
      *last = now;
    }
    if (upload) upload(env, state, head_id);
    return true;
  });
}

}  // namespace ovra::planner
