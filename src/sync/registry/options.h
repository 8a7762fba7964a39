// What a SyncDbs is made with, and the interfaces through which it reaches the application.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/oqtime/clock.h"
#include "sync/bucket/bucket.h"
#include "sync/client/sync_client_database.h"
#include "sync/server/server_client.h"

namespace ovra::syncdbs {

// Called from any thread, several at once, and under no lock of the sync engine: it may sync, add
// or remove a collection, or shut the registry down. The calls of one pass come in order. Shutdown
// does not wait for a call that is under way, so an implementation owns what it uses.
class UpdateCallback : public syncclient::SyncUpdateCallback {
 public:
  // These two frame every pass that is not push-only.
  virtual void SyncStarted() = 0;
  virtual void SyncFinished(const Status& outcome) = 0;

  // A pass of either kind has synced every collection of the registry without an error.
  virtual void EverythingInSync() = 0;
};

class ShouldSync {
 public:
  virtual ~ShouldSync() = default;

  // Asked from any thread, for each collection in each pass. It must not use the registry.
  virtual bool ColShouldBeSynced(std::string_view collection) const = 0;
};

class UploadFailedSyncDatabases {
 public:
  virtual ~UploadFailedSyncDatabases() = default;

  // Called on a background task, five seconds after a damaged file was set aside at `path`.
  virtual void UploadFailedSyncDatabase(const Error& cause, const std::string& path) = 0;
};

// The one hook of the process; null for none.
void SetUploadFailedSyncDatabasesHook(std::shared_ptr<UploadFailedSyncDatabases> hook);
std::shared_ptr<UploadFailedSyncDatabases> UploadFailedSyncDatabasesHook();

// Only `Callback` and `ShouldSync` may be null.
struct SyncDbsOptions {
  std::shared_ptr<syncserver::SyncServerClient> Server;
  std::string WorkingDir;
  std::string ClientId;
  Duration SyncInterval{};  // Between the loop's full passes; without one there is no loop.
  std::shared_ptr<UpdateCallback> Callback;
  // Where there is one, it alone chooses the collections to load at the start and to sync.
  std::shared_ptr<const syncdbs::ShouldSync> ShouldSync;
  std::shared_ptr<bucket::AttachmentTargetProvider> AttachmentTargetProvider;
  std::shared_ptr<bucket::SessionUploadTargetProvider> SessionUploadTargetProvider;
  std::shared_ptr<bucket::InitialDumpDownloader> InitialDumpDownloader;
  bool DeferSyncLoop = false;  // The owner calls StartSyncLoop().
  const Clock* clock = &SystemClock();
};

}  // namespace ovra::syncdbs
