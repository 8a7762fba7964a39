/*
 * Takes the store and the login once, at construction, and answers every later lookup from that
 * pair.
 */
#include "devadav/state/snapshot.h"

namespace ovra::appstate {

// The other two initializers read env_, so it has to stay the first member declared.
Snapshot::Snapshot(EnvironmentPtr env)
    : env_(std::move(env)), store_(env_->Auth->store()), login_(env_->login()) {}

std::shared_ptr<proxy::CacheServer> Snapshot::CacheServer() const {
  return std::dynamic_pointer_cast<proxy::CacheServer>(store_);
}

Result<syncdbs::SyncDbsPtr> Snapshot::RequireSyncDbs() const {
  if (login_->SyncDbs == nullptr) return Error(kNoSyncDbs);
  return login_->SyncDbs;
}

Result<syncdbs::SyncClientDatabasePtr> Snapshot::GetSyncDb(std::string_view collection) const {
  ASSIGN_OR_RETURN(const auto dbs, RequireSyncDbs());
  return dbs->GetSyncDb(collection);
}

}  // namespace ovra::appstate
