// Syncs the collections of one pass with few requests: those with nothing to push travel together
// in batches, and the others singly. Internal to this module.
#pragma once

#include <functional>
#include <span>

#include "base/error/error.h"
#include "base/oqtime/clock.h"
#include "base/task/context.h"
#include "base/task/guarded.h"
#include "sync/client/sync_client_database.h"
#include "sync/registry/announcer.h"
#include "sync/server/server_client.h"

namespace ovra::syncdbs {

// Whether the server has asked us to send no batches for now. Threads may share it.
class BatchSwitch {
 public:
  explicit BatchSwitch(const Clock& clock) : clock_(clock) {}

  bool syncBatchIsDisabled() const;
  // For 15 minutes when `duration` is not above 0. A longer pause that is under way stays.
  void disableSyncBatchFor(Duration duration);

 private:
  const Clock& clock_;
  task::Guarded<Duration> disabled_until_{Duration::min()};  // On the monotonic clock.
};

struct PassEnvironment {
  const Context& ctx;
  syncserver::SyncServerClient& server;
  BatchSwitch& batch_switch;
  Announcer& announcer;
  bool parallel = false;  // Each single sync is a task of its own.
  // Called once for each database, from several threads when `parallel`.
  std::function<void(syncclient::SyncClientDatabase&, Result<syncclient::SyncClientSummary>)>
      record;
};

// Works in the order given, and returns when all are done. The outcomes do not show which way a
// collection went.
void syncReadyDatabases(const PassEnvironment& pass,
                        std::span<const syncclient::SyncClientDatabasePtr> ready);

}  // namespace ovra::syncdbs
