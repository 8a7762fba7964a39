// Returning the core to the state of one that nobody has logged in to.

#include <utility>

#include "auth/user/user.h"
#include "base/log/log.h"
#include "devadav/core/devadav.h"
#include "rireroro/uploads/uploads.h"

namespace ovra::appcore {
namespace {

// No user's id is a name like this one.
constexpr char kCarriedOverUploads[] = "carried-over";

}  // namespace

Status Devadav::Logout() { return Logout(Unpushed::kDiscard); }

Status Devadav::Logout(Unpushed unpushed) {
  // A pass of the production queue may be storing an entry while the undelivered ones are kept, and
  // the store deleted: it stops first. It may be sending an event whose host calls in here, so it
  // stops before the lock is taken.
  if (const auto queue = env_->uploadQueue->Exchange({}).lock()) queue->Shutdown();
  // Destroying the proxy waits for an event that it is sending, so it outlives the lock.
  std::shared_ptr<proxy::CacheServer> old_proxy;
  const std::lock_guard lock(replace_mutex_);
  old_proxy = auth().cacheServer();
  // Asked before the logout forgets the user record.
  const std::string user_id = currentUserId(cache::kCacheOnly);

  env_->didRunSetupWithOrgNums.Store({});
  env_->jobsListCaches.clearJobsListCandidateCache();
  if (const auto feature_server = env_->login()->FeatureServer) feature_server->Stop();
  if (const Status left = auth().Logout(); !left) log::Errorf("Unable to logout: %v", left.error());
  // Production files on their way to the trade system exist nowhere else. A login that is undone
  // may have deleted the stored user record without reading a new one: its uploads, whoever they
  // belong to, are put back into the new store, where they were before the login was tried.
  const bool carried_over = user_id.empty() && unpushed == Unpushed::kKeep;
  const std::string parked_for = carried_over ? kCarriedOverUploads : user_id;
  if (old_proxy && !parked_for.empty()) {
    if (const Status kept = uploads::ParkUndelivered(*old_proxy, env_->WorkingDir, parked_for);
        !kept) {
      log::Errorf("Unable to keep the undelivered uploads: %v", kept.error());
    }
  }
  if (const Status nuked = old_proxy ? old_proxy->Nuke() : Status(); !nuked) {
    log::Errorf("Unable to nuke cache: %v", nuked.error());
  }
  if (const syncdbs::SyncDbsPtr registry = std::exchange(registry_, nullptr)) {
    unpushed == Unpushed::kKeep ? registry->NukeUnlessPending() : registry->Nuke();
  }
  env_->clearLoggedInRuntimeState();
  auth().WithCacheServer(nullptr);
  ++logouts_;  // Only now, so that it stops every set-up that has seen any of the old state.

  RETURN_IF_ERROR(setupCacheServer(), "unable to setup cache server");
  if (carried_over) {
    if (const Status restored =
            uploads::RestoreParked(*auth().store(), env_->WorkingDir, kCarriedOverUploads);
        !restored) {
      log::Errorf("Unable to put back the undelivered uploads: %v", restored.error());
    }
  }
  configureCacheRequestHeaders();
  ClearStartedFlag();
  return {};
}

std::string Devadav::currentUserId(cache::CollectionMode mode) const {
  const Result<pb::PBUser> user = auth::GetMe(auth(), mode);
  if (!user) return "";
  return !user->uuid().empty() ? user->uuid() : user->id() != 0 ? Sprintf("%d", user->id()) : "";
}

void Devadav::restoreParkedUploads() const {
  const std::string user_id = currentUserId(cache::kCacheThenWeb);
  if (user_id.empty()) return;
  if (const Status restored = uploads::RestoreParked(*auth().store(), env_->WorkingDir, user_id);
      !restored) {
    log::Errorf("Unable to put back the undelivered uploads: %v", restored.error());
  }
}

Status Devadav::LogoutKeepingData() {
  const std::lock_guard lock(replace_mutex_);
  RETURN_IF_ERROR(auth().Logout());
  // Without a token every pass of the loop would be refused. The files stay for the next login.
  StopLogin();
  ++logouts_;
  env_->didRunSetupWithOrgNums.Store({});
  configureCacheRequestHeaders();
  return {};
}

}  // namespace ovra::appcore
