// The registry of a working folder's collection databases, and the passes that sync them.
// docs/sync.md has the whole picture. What is done with features is in sync/features.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/task/context.h"
#include "base/task/guarded.h"
#include "base/task/single_flight.h"
#include "base/task/task.h"
#include "model/presentation/descriptions.h"
#include "model/stored/feature_database.h"
#include "sync/client/open.h"
#include "sync/client/sync_client_database.h"
#include "sync/registry/options.h"
#include "sync/registry/support_uploads.h"

namespace ovra::syncdbs {

using syncclient::SyncClientDatabase;
using syncclient::SyncClientDatabasePtr;
using syncclient::SyncClientSummaries;
using syncclient::SyncClientSummary;

class DatabaseFolder;
class PassRunner;

// How a collection is to be synced. `BatchSize` and `InitialDump` count only for a new database.
struct CollectionSetup {
  std::string Collection;
  std::optional<pb::PBSyncInputFilter> Filter;
  bool DisablePush = false;
  bool DisablePull = false;
  uint32_t BatchSize = 0;
  std::optional<syncclient::SyncClientDump> InitialDump;
  bool SkipFilterSync = false;  // Adds `Filter` to an existing database without fetching its rows.
};

struct AddedSyncDatabase {
  SyncClientDatabasePtr client;  // Never null.
  SyncClientSummary summary;     // Of the sync that the creation or a new filter caused, if any.
};

// A collection's exchange is the same in every kind of pass: it both pushes and pulls.
struct PassOptions {
  // Makes a push-only pass take the unchanged collections too.
  bool force = false;
  // No SyncStarted() or SyncFinished() and, unless a ShouldSync chooses, only the collections that
  // have changed since their last pass.
  bool pushOnly = false;
  // The collections that cannot travel in a batch are synced all at once.
  bool parallel = false;
};

struct OrgSyncCleanupResult {
  std::string OrgNum;
  std::string Prefix;  // Empty for an unknown organisation.
  std::vector<std::string> Deleted;
  std::vector<std::string> Pending;           // Kept for their unpushed changes.
  std::map<std::string, std::string> Failed;  // The error's text by collection.

  bool HasPendingOrFailed() const { return !Pending.empty() || !Failed.empty(); }
};

// Any thread may call anything. A database that has been handed out stays a valid object for as
// long as it is held; after shutdown or removal it answers sqlite::kClosed. Lists are in order of
// name. Destruction shuts down.
class SyncDbs final : public model::DbProvider {
 public:
  SyncDbs(const Context& ctx, SyncDbsOptions options);  // See NewSyncDbs.
  ~SyncDbs() override;

  const std::string& GetWorkingDir() const { return options_.WorkingDir; }
  const std::string& ClientId() const { return options_.ClientId; }
  const Clock& clock() const { return *options_.clock; }
  const std::shared_ptr<syncserver::SyncServerClient>& Server() const { return options_.Server; }
  const std::shared_ptr<bucket::AttachmentTargetProvider>& AttachmentTargets() const {
    return options_.AttachmentTargetProvider;
  }
  SupportUploads& Uploads() { return uploads_; }

  // True for all without a ShouldSync.
  bool ColShouldBeSynced(std::string_view collection) const;

  // The language in which features are listed for the host; empty at first.
  void SetLanguage(std::string language) { language_.Store(std::move(language)); }
  std::string Language() const { return language_.Load(); }

  // --- Databases. A name with a path separator is an error.

  Result<std::string> DbPathForCol(std::string_view collection) const;

  // Opens the file if need be, and never waits for the network. Null when there is none, when it
  // was damaged and has been set aside, and while its first sync is under way.
  Result<SyncClientDatabasePtr> GetSyncDbMaybe(std::string_view collection) const;
  // The same, with an EmptyResult error in place of null.
  Result<SyncClientDatabasePtr> GetSyncDb(std::string_view collection) const;

  // Creates the database and syncs it to the end. One that exists is given the setup's switches
  // and the new alternatives of its filter. This is the only safe way to make a file in the folder.
  Result<AddedSyncDatabase> AddSyncDatabase(const Context& ctx, const CollectionSetup& setup);

  // The databases that are open now.
  std::vector<SyncClientDatabasePtr> OpenDatabases() const;
  // Their names: all of them, or each once for every suffix that it ends with.
  std::vector<std::string> CollectionNames(const std::vector<std::string>& suffixes = {}) const;
  // The first two characters of each name that has as many.
  std::set<std::string> CompanyPrefixes() const;

  // Neither answers null.
  Result<model::CollectionPtr> CollectionNamed(std::string_view collection) const;
  Result<model::LayerInfoPtr> GetLayerInfo(std::string_view collection) const;

  Result<std::shared_ptr<model::FeatureDatabase>> DatabaseForCollection(
      std::string_view collection) const override;

  // Those that cannot be read are logged and left out.
  pb::PBCollections Collections(std::string_view language,
                                const model::TemplateEditConfig& edit_config) const;

  // --- Passes. One collection's failure never stops the others.

  // Over the open databases that are ready, those named first. A call that arrives during such a
  // pass shares its outcome, whatever its own options, unless that pass was push-only and the call
  // is not, or was not forced and the call is: then it waits for it and has its own.
  SyncClientSummaries SyncWithCollPrio(const Context& ctx, const PassOptions& pass,
                                       const std::vector<std::string>& first);
  SyncClientSummaries Sync(const Context& ctx, const PassOptions& pass = {}) {
    return SyncWithCollPrio(ctx, pass, {});
  }
  // Over these alone. One that is not open or not ready is among the errors. A call that arrives
  // during such a pass over the same ones waits for it and runs again, as what its caller saved
  // may have come too late for that one; the calls that waited together share the next.
  SyncClientSummaries SyncCollections(const Context& ctx, const PassOptions& pass,
                                      std::vector<std::string> collections);
  // For tests: blocks until `count` calls take part in the running SyncCollections of these, the
  // one running it included.
  void AwaitSyncCollectionsCallers(std::vector<std::string> collections, size_t count);
  // For tests: blocks until `count` calls take part in the running pass over all collections.
  void AwaitSyncCallers(size_t count);

  // Both return at once, and do nothing after shutdown. The loop starts at most once.
  void SyncInBackground(const PassOptions& pass = {});
  void StartSyncLoop();

  // --- Removal (removal.cc). It waits for the passes under way.

  // The collections with unpushed rows or deletes, or files not yet sent to the bucket.
  Result<std::vector<std::string>> PendingLocalChangeCollections() const;

  // Deletes the organisation's open databases, except where a change has not been pushed or that
  // cannot be found out.
  OrgSyncCleanupResult CleanupOrgSyncDatabases(std::string_view org_num);

  // Deletes the file with whatever it holds. That there is none is fine.
  Status RemoveSyncDatabase(std::string_view collection);
  // The same, but an open database stays where a change has not been pushed or that cannot be
  // found out. Answers whether it deleted.
  Result<bool> RemoveSyncDatabaseUnlessPending(std::string_view collection);

  // Puts the whole database file `replacement` (in the same folder) in the collection's place,
  // closing the open database first; the next lookup opens the new file. For a database made
  // elsewhere, such as a download: writing over an open file would corrupt it. When the swap
  // fails, the old file stays.
  Status ReplaceSyncDatabaseFile(std::string_view collection, const std::string& replacement);

  // For logout: shuts down, and deletes every open database.
  Status NukeWithError();
  void Nuke();  // Logs the failures.
  // The same, but a database stays where a change has not been pushed or that cannot be found out.
  // A database kept for its changes is no failure; one that could not be removed or weighed is.
  Status NukeUnlessPendingWithError();
  void NukeUnlessPending();  // Logs the failures.

  // --- The end. Each may be called again.

  // Ends the loop and all requests, waits for the background passes and closes the databases.
  Status ShutdownWithError();
  void Shutdown();  // Logs the failure.

  // Only closes. The databases stay listed, and no more are opened.
  Status CloseClientDatabases();

 private:
  enum class Unpushed { kDiscard, kKeep };

  Result<bool> deleteSyncDatabase(std::string_view collection, Unpushed unpushed);
  bool SpawnUnlessStopped(task::Task task);

  const SyncDbsOptions options_;
  const CancelContext stop_;
  const std::unique_ptr<DatabaseFolder> folder_;
  const std::unique_ptr<PassRunner> passes_;
  SupportUploads uploads_;
  task::Guarded<std::string> language_;
  task::SingleFlight<Result<AddedSyncDatabase>> additions_;

  std::once_flag shutdown_once_;
  Status shutdown_status_;
  std::mutex stop_mutex_;  // Lets no task start once shutdown has begun to wait.
  std::atomic<bool> loop_started_ = false;
  task::Group background_;
};

using SyncDbsPtr = std::shared_ptr<SyncDbs>;

// Makes the folder if need be, opens the databases in it, and starts the loop. A file that cannot
// be opened is logged and left out. When `ctx` ends, all syncing does.
Result<SyncDbsPtr> NewSyncDbs(const Context& ctx, SyncDbsOptions options);

}  // namespace ovra::syncdbs
