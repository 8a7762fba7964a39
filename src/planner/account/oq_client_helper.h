// What the library's own trade client (the one for organisations without the trade system) may
// ask of the planner. It holds one snapshot of the planner's state, taken when the client is
// made. Threads may share it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/error/error.h"
#include "planner/planner/state.h"

namespace ovra::planner {

class OqClientHelper {
 public:
  explicit OqClientHelper(PlannerStatePtr state) : state_(std::move(state)) {}

  // The next value of the counter of the collection that the organisation configuration names
  // for the application feature "Ordre".
  Result<int64_t> GetAtomicOrderInt() const;
  std::shared_ptr<auth::Auth> GetAuth() const { return state_->Auth; }
  std::string GetClientId() const { return state_->clientId; }
  // The trade system's environment: empty for production, else "utv.", "tst." or "stg.".
  std::string GetEnv() const { return state_->release.SdEnv; }
  syncdbs::SyncDbsPtr GetSyncDbs() const { return state_->syncDbs; }
  std::shared_ptr<syncserver::SyncServerClient> SyncServerClient() const {
    return state_->syncServer;
  }

 private:
  const PlannerStatePtr state_;
};

}  // namespace ovra::planner
