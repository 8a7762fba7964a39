/*
 * Opens the databases of a working folder, keeps them synced and closes them again. Lookups and
 * additions go to the DatabaseFolder, and sync passes to the PassRunner, which works on that
 * folder's table. What SyncDbs does itself is mostly the life cycle: background work starts
 * through SpawnUnlessStopped, and ShutdownWithError cancels stop_, waits for that work and only
 * then closes the databases. NewSyncDbs comes first, since it checks the options and makes the
 * folder that the constructor loads from.
 */
#include "sync/registry/sync_dbs.h"

#include <utility>

#include "base/error/kinds.h"
#include "base/file/file.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "store/queries/as_feature_database.h"
#include "store/queries/collection_reads.h"
#include "sync/registry/announcer.h"
#include "sync/registry/database_folder.h"
#include "sync/registry/linked_context.h"
#include "sync/registry/pass_runner.h"

namespace ovra::syncdbs {
namespace {

// A shorter name has no company prefix.
constexpr size_t kCompanyPrefixLength = 2;

// Reports the first missing option in the order listed, not all of them.
Status CheckOptions(const SyncDbsOptions& options) {
  const std::pair<bool, const char*> required[] = {
      {options.AttachmentTargetProvider != nullptr, "AttachmentTargetProvider"},
      {options.SessionUploadTargetProvider != nullptr, "SessionUploadTargetProvider"},
      {options.InitialDumpDownloader != nullptr, "InitialDumpDownloader"},
      {options.Server != nullptr, "Server"},
  };
  for (const auto& [given, name] : required) {
    if (!given) return Errorf("NewSyncDbs: %s is required", name);
  }
  return {};
}

Status EnsureFolder(const std::string& path) {
  // Only a path known to be missing is created. Another Stat error passes as success here and is
  // left for the opening of the databases to meet.
  if (const auto found = file::Stat(path); found || !file::IsNotExist(found.error())) return {};
  if (const Status made = file::MakeDirs(path); !made) {
    return log::Failure(made.error(), "Unable to create folder " + path);
  }
  return {};
}

// The filter is applied even if the push and pull flags couldn't be switched; that failure is
// logged and goes no further. A setup without a filter counts as one with an empty filter.
Result<SyncClientSummary> Reconfigure(const Context& ctx, SyncClientDatabase& db,
                                      const CollectionSetup& setup) {
  const Status switched = db.MaintainPushPullDisabledFlags(setup.DisablePush, setup.DisablePull);
  if (!switched) {
    static_cast<void>(log::Failure(switched.error(), "Unable to maintain push/pull filters"));
  }
  return db.AddSyncFilters(ctx, setup.Filter.value_or(pb::PBSyncInputFilter()),
                           setup.SkipFilterSync);
}

}  // namespace

Result<SyncDbsPtr> NewSyncDbs(const Context& ctx, SyncDbsOptions options) {
  // Before the folder, so that incomplete options leave nothing on disk.
  RETURN_IF_ERROR(CheckOptions(options));
  RETURN_IF_ERROR(EnsureFolder(options.WorkingDir));
  return std::make_shared<SyncDbs>(ctx, std::move(options));
}

// The parts are given options_, because the parameter has been moved from. stop_ derives from ctx,
// so cancelling ctx stops the background work too.
SyncDbs::SyncDbs(const Context& ctx, SyncDbsOptions options)
    : options_(std::move(options)),
      stop_(ctx.WithCancel()),
      folder_(std::make_unique<DatabaseFolder>(options_)),
      passes_(std::make_unique<PassRunner>(options_, folder_->table(), stop_)),
      uploads_(options_.SessionUploadTargetProvider, options_.WorkingDir, options_.ClientId,
               *options_.clock) {
  // Before the loop starts, so that its first pass finds the databases already there.
  folder_->LoadAll();
  // The loop then waits until StartSyncLoop is called.
  if (options_.DeferSyncLoop) {
    log::Info("Deferring sync interval start until client setup is complete");
  } else {
    StartSyncLoop();
  }
}

// Background tasks hold a plain pointer to this object, so they must have ended before its members
// go.
SyncDbs::~SyncDbs() { Shutdown(); }

// Without a ShouldSync every collection is synced.
bool SyncDbs::ColShouldBeSynced(std::string_view collection) const {
  return !options_.ShouldSync || options_.ShouldSync->ColShouldBeSynced(collection);
}

Result<std::string> SyncDbs::DbPathForCol(std::string_view collection) const {
  return folder_->PathOf(collection);
}

// A database that isn't found is a null pointer and not an error; GetSyncDb makes it one.
Result<SyncClientDatabasePtr> SyncDbs::GetSyncDbMaybe(std::string_view collection) const {
  return folder_->Open(collection);
}

Result<SyncClientDatabasePtr> SyncDbs::GetSyncDb(std::string_view collection) const {
  ASSIGN_OR_RETURN(SyncClientDatabasePtr db, GetSyncDbMaybe(collection));
  if (!db) return NewEmptyResult(Sprintf("db for '%v' not found", collection));
  return db;
}

// Opens or creates the database, then brings one that this call didn't create in line with the
// setup. Calls for the same collection at the same time share one opening.
Result<AddedSyncDatabase> SyncDbs::AddSyncDatabase(const Context& ctx,
                                                   const CollectionSetup& setup) {
  const LinkedContext linked(ctx, stop_);
  // The application hears of the first sync's rows only once it can look them up.
  Announcer announcer(options_.Callback, Announcer::Delivery::kAtFinish);
  // Set only through this call's own lambda. If another caller's creation is shared, the lambda
  // doesn't run and this stays false, which leads to Reconfigure below.
  bool created = false;
  Result<AddedSyncDatabase> added = additions_.Do(setup.Collection, [&] {
    const Announcer::Scope scope(announcer);
    return folder_->OpenOrCreate(linked.get(), setup, created);
  });
  // Reached after a failed addition too, so what was held back isn't lost.
  announcer.Finish(ctx);
  // A database that this call created was given the setup by OpenOrCreate already.
  if (!added || created) return added;

  // Also for a caller who shared another's creation, since that may have had another filter.
  ASSIGN_OR_RETURN(const SyncClientSummary synced,
                   Reconfigure(linked.get(), *added->client, setup));
  // If the filters led to no sync, the summary from the opening stands.
  if (synced.Iterations > 0) added->summary.AcceptSeries(synced);
  return added;
}

std::vector<SyncClientDatabasePtr> SyncDbs::OpenDatabases() const { return folder_->table().All(); }

// With no suffixes, every open database is named.
std::vector<std::string> SyncDbs::CollectionNames(const std::vector<std::string>& suffixes) const {
  std::vector<std::string> names;
  for (const SyncClientDatabasePtr& db : OpenDatabases()) {
    if (suffixes.empty()) names.push_back(db->Collection);
    for (const std::string& suffix : suffixes) {
      if (db->Collection.ends_with(suffix)) names.push_back(db->Collection);
    }
  }
  return names;
}

// "ABNotes" and "ABTasks" give one "AB", and a collection named "X" gives nothing.
std::set<std::string> SyncDbs::CompanyPrefixes() const {
  std::set<std::string> prefixes;
  for (const std::string& name : CollectionNames()) {
    if (name.size() >= kCompanyPrefixLength) prefixes.insert(name.substr(0, kCompanyPrefixLength));
  }
  return prefixes;
}

Result<model::CollectionPtr> SyncDbs::CollectionNamed(std::string_view collection) const {
  ASSIGN_OR_RETURN(const SyncClientDatabasePtr db, GetSyncDb(collection));
  return store::RequireCollection(db->db());
}

// The message tells whether the database or the collection in it was missing.
Result<model::LayerInfoPtr> SyncDbs::GetLayerInfo(std::string_view collection) const {
  const Result<SyncClientDatabasePtr> db = GetSyncDb(collection);
  if (!db) return Errorf("unable to get sync db for %v: %v", collection, db.error());
  const Result<model::CollectionPtr> col = store::RequireCollection((*db)->db());
  if (!col) return Errorf("unable to get sync collection for %v: %v", collection, col.error());
  return (*col)->Info();
}

Result<std::shared_ptr<model::FeatureDatabase>> SyncDbs::DatabaseForCollection(
    std::string_view collection) const {
  ASSIGN_OR_RETURN(const SyncClientDatabasePtr db, GetSyncDb(collection));
  return store::AsFeatureDatabase(db->Database);
}

// A collection that can't be read or described is logged and left out, so one bad database doesn't
// hide the others. The caller gets no sign of it but the shorter list.
pb::PBCollections SyncDbs::Collections(std::string_view language,
                                       const model::TemplateEditConfig& edit_config) const {
  pb::PBCollections all;
  for (const SyncClientDatabasePtr& db : OpenDatabases()) {
    const Result<model::CollectionPtr> col = store::RequireCollection(db->db());
    if (!col) {
      log::Errorf("Unable to get collection %v: %v", db->Collection, col.error());
    } else if (auto described = model::PBCol(**col, language, edit_config)) {
      *all.add_collections() = *std::move(described);
    } else {
      log::Errorf("Unable to get pb collection %v: %v", db->Collection, described.error());
    }
  }
  return all;
}

SyncClientSummaries SyncDbs::SyncWithCollPrio(const Context& ctx, const PassOptions& pass,
                                              const std::vector<std::string>& first) {
  return passes_->SyncAll(ctx, pass, first);
}

SyncClientSummaries SyncDbs::SyncCollections(const Context& ctx, const PassOptions& pass,
                                             std::vector<std::string> collections) {
  return passes_->SyncNamed(ctx, pass, std::move(collections));
}

void SyncDbs::AwaitSyncCollectionsCallers(std::vector<std::string> collections, size_t count) {
  passes_->AwaitNamedCallers(std::move(collections), count);
}

void SyncDbs::AwaitSyncCallers(size_t count) { passes_->AwaitAllCallers(count); }

// Returns at once. The options are copied, since the caller's may be gone when the task runs, and
// the pass runs under stop_ so that a shutdown ends it.
void SyncDbs::SyncInBackground(const PassOptions& pass) {
  const bool started = SpawnUnlessStopped([this, pass] {
    log::Debug("Triggering a background sync");
    const SyncClientSummaries outcome = passes_->SyncAll(stop_, pass);
    log::Debugf("Background sync complete: %v", text::Join(outcome.InterestingMessages(), ", "));
  });
  if (!started) log::Debug("Not starting background sync, sync dbs already shut down");
}

void SyncDbs::StartSyncLoop() {
  if (stop_.Done()) return log::Debug("Not starting sync looper, sync dbs already shut down");
  if (options_.SyncInterval <= Duration()) {
    return log::Debug("Not starting sync looper (sync interval not provided)");
  }
  // Last of the checks, so that a call turned away above doesn't use up the one start. The
  // exchange lets a single caller through when several arrive together.
  if (loop_started_.exchange(true)) return;
  log::Infof("Starting a sync interval, %v", options_.SyncInterval);
  // The answer can be ignored: if a shutdown came after the check above, there is no loop to run.
  SpawnUnlessStopped([this] { passes_->RunLoop(); });
}

// Checking and spawning happen under the lock that ShutdownWithError holds to cancel. Without it a
// task could slip in after the wait, and use databases that are being closed.
bool SyncDbs::SpawnUnlessStopped(task::Task task) {
  const std::lock_guard lock(stop_mutex_);
  if (stop_.Done()) return false;
  background_.Spawn(std::move(task));
  return true;
}

// The work is done once. Later callers, and those who arrive during it, wait for it to end and get
// the same status.
Status SyncDbs::ShutdownWithError() {
  std::call_once(shutdown_once_, [this] {
    {
      // Released before the wait, since a running task may itself call SpawnUnlessStopped and
      // would block on the lock while the wait held out for the task.
      const std::lock_guard lock(stop_mutex_);
      stop_.Cancel();
    }
    // No database is closed until the last background task has ended.
    background_.Wait();
    passes_->flushFailureEpisodes();
    shutdown_status_ = CloseClientDatabases();
  });
  return shutdown_status_;
}

void SyncDbs::Shutdown() {
  if (const Status closed = ShutdownWithError(); !closed) {
    log::Errorf("Unable to close sync dbs: %v", closed.error());
  }
}

// Goes on after a failed close, so that one database doesn't keep the others open. Two failures
// become one error: "Closing A failed: x, Closing B failed: y".
Status SyncDbs::CloseClientDatabases() {
  std::vector<std::string> failures;
  for (const SyncClientDatabasePtr& db : folder_->table().Close()) {
    if (const Status closed = db->db().Close(); !closed) {
      failures.push_back(Sprintf("Closing %s failed: %v", db->Collection, closed.error()));
    }
  }
  if (failures.empty()) return {};
  return Error(text::Join(failures, ", "));
}

}  // namespace ovra::syncdbs
