// Replacing what runs for one set of organisations by what is to run for another.

#include <algorithm>
#include <utility>

#include "base/log/log.h"
#include "base/text/lists.h"
#include "base/text/oqstring.h"
#include "base/text/strings.h"
#include "devadav/core/devadav.h"
#include "devadav/databases/opening.h"
#include "devadav/databases/point_geometry_migration.h"
#include "devadav/setup/login_parts.h"

namespace ovra::appcore {
namespace {

// The list is taken by value, so sorting it leaves the caller's order alone. {"b", "a"} and {"a",
// "b"} thus give the same key.
std::string KeyOf(std::vector<std::string> org_nums) {
  std::ranges::sort(org_nums);
  return Sprintf("%q", org_nums);
}

pb::PBCallback LoggedInEvent() {
  pb::PBCallback event;
  event.mutable_loggedincallback();
  return event;
}

}  // namespace

// Calls for the same numbers share a key in same_setups_, while calls for different numbers wait
// their turn on setup_mutex_. The flag is this call's own, so it stays false unless this call's
// lambda ran a set-up to its end.
Status Devadav::SetupWithOrgNums(const std::vector<std::string>& org_nums) {
  bool completed = false;
  const Status outcome = same_setups_.Do(KeyOf(org_nums), [&] {
    const std::lock_guard one_at_a_time(setup_mutex_);
    return RunSetup(org_nums, completed);
  });
  // By now setup_mutex_ is released, so a host that answers the event with another switch does not
  // wait for a lock that its own thread holds.
  if (completed) {
    env_->events.passCallback(LoggedInEvent());
    log::Debug("SetupWithOrgNums done");
  }
  return outcome;
}

Status Devadav::RunSetup(const std::vector<std::string>& org_nums, bool& completed) {
  if (text::StringSlicesContainsSameElements(org_nums, env_->didRunSetupWithOrgNums.Load())) {
    log::Debugf("SetupWithOrgNums already called for orgNums %v", org_nums);
    return {};
  }
  // Remembered so that a logout during the slow steps below is noticed: the count is compared
  // again under replace_mutex_.
  const uint64_t logouts = logouts_;
  env_->syncDbsReady = false;
  // Cleared before anything can fail. Otherwise, after a failed switch, a call for the earlier
  // numbers would be answered as already done.
  env_->didRunSetupWithOrgNums.Store({});
  env_->jobsListCaches.clearJobsListCandidateCache();
  if (!auth().IsLoggedIn()) return {};

  configureCacheRequestHeaders();
  {
    const std::lock_guard lock(replace_mutex_);
    StopLogin();
  }
  ASSIGN_OR_RETURN(appstate::Login login, appsetup::PlanLogin(snapshot(), org_nums, sync_filter_));
  ASSIGN_OR_RETURN(const appstate::Snapshot app, StartLogin(std::move(login), logouts));

  // The status is kept for the end, so a database that fails to open neither stops the set-up nor
  // holds back the event.
  const Status opened = appdbs::addSyncDatabases(app);
  if (const Status migrated = appdbs::migrateRAravadadedPointGeometry({}, app); !migrated) {
    log::Warnf("Unable to migrate RAravadaded point geometry: %v", migrated.error());
  }

  const std::lock_guard lock(replace_mutex_);
  if (logouts != logouts_) return Error(auth::NotLoggedIn);
  env_->didRunSetupWithOrgNums.Store(org_nums);
  env_->syncDbsReady = true;
  completed = true;
  return opened;
}

// The login is published before its databases are opened, since their first sync calls the hooks.
Result<appstate::Snapshot> Devadav::StartLogin(appstate::Login login, uint64_t logouts) {
  const std::lock_guard lock(replace_mutex_);
  if (logouts != logouts_) return Error(auth::NotLoggedIn);

  const appstate::Snapshot before = snapshot();
  ASSIGN_OR_RETURN(login.SyncDbs, appsetup::initSyncDbs(before, login));
  // Set before the feature server is tried, so that the failure path can shut the databases down
  // through it. Nothing has been published by then.
  registry_ = login.SyncDbs;
  log::Debugf("Org nums are %v, client id is %v", login.OrgNums,
              text::ClientIdForLog(login.ClientID));

  auto feature_server = appsetup::setupFeatureServer(before, login);
  if (!feature_server) {
    registry_->Shutdown();
    return feature_server.error().Wrap("setup feature server");
  }
  login.FeatureServer = *std::move(feature_server);
  env_->Publish(std::move(login));
  return snapshot();
}

// RunSetup calls this with replace_mutex_ held. The empty login is published first, so that a new
// snapshot does not find the servers and databases being stopped here.
void Devadav::StopLogin() {
  if (!env_->login()->SyncDbs) return;
  const appstate::LoginPtr login = env_->Publish({});
  login->FeatureServer->Stop();
  login->SyncDbs->Shutdown();
}

}  // namespace ovra::appcore
