// Runs the sync passes of one registry, on demand and in its background loop. Internal to this
// module.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/task/context.h"
#include "base/task/guarded.h"
#include "base/task/rw_lock.h"
#include "base/task/single_flight.h"
#include "sync/registry/announcer.h"
#include "sync/registry/batching.h"
#include "sync/registry/database_table.h"
#include "sync/registry/failure_reports.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::syncdbs {

// Threads may share it. The options and the table must outlive it.
class PassRunner {
 public:
  // When `stop` ends, so do the loop and the requests of all passes.
  PassRunner(const SyncDbsOptions& options, const DatabaseTable& table, const Context& stop);

  // See SyncDbs::SyncWithCollPrio and SyncDbs::SyncCollections.
  SyncClientSummaries SyncAll(const Context& ctx, const PassOptions& pass,
                              const std::vector<std::string>& first = {});
  SyncClientSummaries SyncNamed(const Context& ctx, const PassOptions& pass,
                                std::vector<std::string> names);
  // For tests: see SyncDbs::AwaitSyncCollectionsCallers.
  void AwaitNamedCallers(std::vector<std::string> names, size_t count);
  void AwaitAllCallers(size_t count) { whole_passes_.AwaitCallers("sync", count); }

  // Returns when it is stopped. (sync_loop.cc)
  void RunLoop();

  // Waits for the passes under way, and holds new ones back until the lock is released.
  [[nodiscard]] std::unique_lock<task::RwLock> Pause() { return std::unique_lock(sync_lock_); }

  // For a database that is being removed.
  void deletePreviousSyncID(std::string_view collection);

  void flushFailureEpisodes() { failures_.flushFailureEpisodes(); }

 private:
  enum class NotReady { kSkip, kIsError };

  // A pass over all collections, with the options that it ran with.
  struct WholePass {
    PassOptions pass;
    SyncClientSummaries outcome;
  };

  SyncClientSummaries Run(const Context& ctx, const PassOptions& pass,
                          const std::vector<std::string>& names, NotReady not_ready,
                          Announcer& announcer);
  SyncClientSummaries SyncThoseReady(const Context& ctx, const PassOptions& pass,
                                     const std::vector<std::string>& names, NotReady not_ready,
                                     Announcer& announcer);
  SyncClientDatabasePtr getDbIfReadyForSync(const std::string& name, const PassOptions& pass) const;
  bool HasChangedSinceLastPass(const SyncClientDatabase& db) const;
  void setPreviousSyncID(const SyncClientDatabase& db);

  // One round of the loop. It fails when the loop is to stop.
  Status RunRound();
  Status Sleep(Duration duration) const;

  const SyncDbsOptions& options_;
  const DatabaseTable& table_;
  const Context stop_;
  task::RwLock sync_lock_;  // Shared by passes.
  task::SingleFlight<WholePass> whole_passes_;
  task::SingleFlight<SyncClientSummaries> flights_;  // Of the passes over named collections.
  BatchSwitch batch_switch_;
  FailureReports failures_;
  // By collection, a change id up to which it is known to have nothing to push.
  task::Guarded<std::map<std::string, int64_t, std::less<>>> previous_sync_ids_;
};

}  // namespace ovra::syncdbs
