// What an operation of the application core works with: the environment, and the login and the
// caching proxy as they were when the operation began.
//
//   Result<int64_t> CountJobs(const Snapshot& app, std::string_view collection) {
//     ASSIGN_OR_RETURN(auto jobs, app.GetSyncDb(collection));
//     return jobs->db().GetGeometryCount();
//   }
//
// Take one where a call enters the core, and pass it down. A logout or a change of organisation in
// the meantime then makes the operation fail, and never lets it go on in the next user's data.
#pragma once

#include <memory>
#include <string_view>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "devadav/state/environment.h"
#include "devadav/state/login.h"
#include "proxy/server/cache_server.h"

namespace ovra::appstate {

inline constexpr Sentinel kNoSyncDbs{"SyncDbs not initialized"};

// A copy is cheap and keeps everything alive, so a background task captures one by value. Threads
// may share it.
class Snapshot {
 public:
  explicit Snapshot(EnvironmentPtr env);

  Environment& env() const { return *env_; }
  const EnvironmentPtr& shared_env() const { return env_; }
  const appdoc::Config& config() const { return env_->Config; }
  auth::Auth& auth() const { return *env_->Auth; }
  const Clock& clock() const { return env_->clock; }

  // The proxy, which is null after a logout that could not make a new one. store() is the same as
  // the key/value store, and in that case one that fails.
  std::shared_ptr<proxy::CacheServer> CacheServer() const;
  cache::CacheRequestHandler& store() const { return *store_; }
  const std::shared_ptr<cache::CacheRequestHandler>& shared_store() const { return store_; }

  // Empty when no organisation was set up.
  const Login& login() const { return *login_; }
  // The registry: null without a set-up, for which the other two fail with kNoSyncDbs.
  syncdbs::SyncDbs* SyncDbs() const { return login_->SyncDbs.get(); }
  Result<syncdbs::SyncDbsPtr> RequireSyncDbs() const;
  Result<syncdbs::SyncClientDatabasePtr> GetSyncDb(std::string_view collection) const;

 private:
  EnvironmentPtr env_;
  // Taken before the login, so that a logout between the two cannot pair the old login with the
  // new store.
  std::shared_ptr<cache::CacheRequestHandler> store_;
  LoginPtr login_;
};

}  // namespace ovra::appstate
