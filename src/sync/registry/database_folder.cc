/*
 * Maps collection names to database files in the working directory and opens or creates each
 * through a table of open databases. Whoever opens or creates a file holds the table's claim on
 * that name and enters the result under it. LoadAll opens the existing files in parallel, Open
 * serves one existing collection, and OpenOrCreate falls back to Create. Between them, a null
 * database without an error means that there is none to use, which is what leads to a creation. A
 * file found corrupt is renamed and later offered to the upload hook.
 */
#include "sync/registry/database_folder.h"

#include <utility>

#include "base/file/file.h"
#include "base/file/path.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/sqlite/errors.h"
#include "base/task/task.h"
#include "sync/client/open.h"
#include "sync/messages/filters.h"
#include "sync/registry/announcer.h"

namespace ovra::syncdbs {
namespace {

// LoadAll picks files by this ending. A file set aside, such as Note.sync.db.corrupted, no longer
// has it and is not loaded again.
constexpr std::string_view kFileSuffix = ".sync.db";
constexpr char kSetAsideSuffix[] = ".corrupted";
constexpr Duration kUploadDelay = 5s;

// The hook is looked up when the time has come, so that a file set aside while the app starts
// reaches the hook that it installs meanwhile.
void UploadLater(const Error& cause, const std::string& path, const Clock& clock) {
  // Captures copies, since the caller's error and path are gone when the delay is over.
  const auto upload = [cause, path] {
    const auto hook = UploadFailedSyncDatabasesHook();
    if (!hook) return log::Info("No upload failed sync database callback set");
    log::Infof("Uploading failed sync database %v", path);
    hook->UploadFailedSyncDatabase(cause, path);
  };
  clock.AfterFunc(kUploadDelay, [upload] { task::Spawn(upload); }).Detach();
}

// Never deleted: it may hold the only copy of somebody's work.
void SetAside(const Error& cause, const std::string& path, const Clock& clock) {
  log::Infof("Handling corrupt database %v", path);
  const std::string aside = path + kSetAsideSuffix;
  // Without the rename there is no upload, as the file is not under the name that the hook would
  // be given.
  if (const Status renamed = file::Rename(path, aside); !renamed) {
    return log::Warnf("Unable to rename corrupted db %v: %v", path, renamed.error());
  }
  log::Infof("Renamed corrupted db to %v", aside);
  UploadLater(cause, aside, clock);
}

void LogCreation(const CollectionSetup& setup, const std::string& path) {
  if (setup.Filter) {
    log::Debugf("Creating new sync client_syncClientDatabase db %v with filter %v at %v",
                setup.Collection, syncmessages::LogTextWithoutValues(*setup.Filter), path);
  } else {
    log::Debugf("Creating new sync client_syncClientDatabase db %v without filter at %v",
                setup.Collection, path);
  }
}

Error LogUnavailable(std::string_view collection, const Error& error) {
  log::Debugf("Unable to get existing sync db for %v: %v", collection, error);
  return error;
}

}  // namespace

DatabaseFolder::DatabaseFolder(const SyncDbsOptions& options)
    : options_(options), callback_(Announcer::ForDatabases(options.Callback)) {}

Result<std::string> DatabaseFolder::PathOf(std::string_view collection) const {
  if (collection.empty()) return Errorf("collection name not provided");
  // The suffix is added before the check, so that what is checked is the name used on disk: "Note"
  // becomes "Note.sync.db".
  const std::string name = Sprintf("%s%s", collection, kFileSuffix);
  if (!file::IsPlainFileName(name)) return Errorf("invalid collection name %q", collection);
  return options_.WorkingDir + "/" + name;
}

void DatabaseFolder::LoadAll() {
  log::Debugf("Sync dbs working dir is %v", options_.WorkingDir);
  const auto files = file::ListFilesRecursively(options_.WorkingDir);
  if (!files) return static_cast<void>(log::Failure(files.error(), "Unable to load dbs to mem"));

  int started = 0;
  int skipped = 0;
  task::Group loads;
  for (const file::FileInfo& info : *files) {
    if (!info.name.ends_with(kFileSuffix)) continue;
    // Cuts the 8 characters of the suffix: "Note.sync.db" becomes "Note".
    const std::string collection = info.name.substr(0, info.name.size() - kFileSuffix.size());
    if (options_.ShouldSync && !options_.ShouldSync->ColShouldBeSynced(collection)) {
      log::Debugf("Skipping sync db %v (not needed based on activated jobs)", collection);
      ++skipped;
      continue;
    }
    // Each task has its own copy of the name, as the loop moves on while it runs. It also uses
    // this folder, so the wait below must come before returning.
    loads.Spawn([this, collection] { Load(collection); });
    // Counts loads begun, including those that then fail; Load logs the failures itself.
    ++started;
  }
  loads.Wait();
  log::Debugf("Loaded %v sync dbs to mem (skipped %v)", started, skipped);
}

void DatabaseFolder::Load(const std::string& collection) {
  const Result<SyncClientDatabasePtr> db = Open(collection);
  if (db) {
    if (!*db) log::Errorf("Get existing returned nil for %v", collection);
    return;
  }
  log::Errorf("Unable to load existing sync db %v: %v", collection, db.error());
}

Result<SyncClientDatabasePtr> DatabaseFolder::Open(std::string_view collection) {
  // A database already in the table is returned without a claim or a look at the path.
  if (SyncClientDatabasePtr db = table_.Find(collection)) return db;
  ASSIGN_OR_RETURN(const std::string path, PathOf(collection));
  std::optional<DatabaseTable::Claim> claim = table_.TakeToOpen(collection);
  // Without a claim there is nothing to open here; the answer is what the table holds by now,
  // possibly null.
  if (!claim) return table_.Find(collection);
  return OpenClaimed(*claim, collection, path);
}

Result<SyncClientDatabasePtr> DatabaseFolder::OpenClaimed(DatabaseTable::Claim& claim,
                                                          std::string_view collection,
                                                          const std::string& path) {
  // After shutdown the file may belong to the folder's next registry.
  if (table_.closed() && file::FileExists(path)) return Error(sqlite::kClosed);

  Result<SyncClientDatabasePtr> db = syncclient::existingSyncClientDatabase(
      path, collection, options_.Server, callback_, *options_.clock);
  if (db) {
    // The database must be in the table before the claim goes, so that the next caller finds it
    // there. If it cannot be entered, the caller gets that error and not the database.
    if (*db) RETURN_IF_ERROR(claim.Enter(*db));
    return db;
  }
  // A damaged header makes the file "not a database", damage further in "malformed".
  if (sqlite::IsCorrupt(db.error()) || sqlite::IsNotADatabase(db.error())) {
    SetAside(db.error(), path, *options_.clock);
    log::Info("Corrupt database handled");
    return nullptr;
  }
  // Also answered with null, but unlike a corrupt file this one keeps its name and is not
  // uploaded.
  if (db.error().Is(syncclient::ErrCollectionNotSet)) {
    log::Infof("Invalid sync db without collection handled for %v", collection);
    return nullptr;
  }
  return db;
}

Result<AddedSyncDatabase> DatabaseFolder::OpenOrCreate(const Context& ctx,
                                                       const CollectionSetup& setup,
                                                       bool& created) {
  const Result<std::string> path = PathOf(setup.Collection);
  if (!path) return LogUnavailable(setup.Collection, path.error());

  // The claim comes before the lookup. The other way round, another caller could enter the
  // database in between, and this one would go on to open it a second time.
  DatabaseTable::Claim claim = table_.Take(setup.Collection);
  Result<SyncClientDatabasePtr> db = table_.Find(setup.Collection);
  if (!*db) db = OpenClaimed(claim, setup.Collection, *path);
  if (!db) return LogUnavailable(setup.Collection, db.error());
  // For a database that exists, the filter, batch size and other settings in `setup` are not
  // applied, and the summary holds only the name.
  if (*db) return AddedSyncDatabase{*db, {.Collection = setup.Collection}};

  // Set before the outcome is known, so it is true for a creation that fails too. It is not
  // touched otherwise, so the caller must start it at false.
  created = true;
  return Create(ctx, claim, setup, *path);
}

Result<AddedSyncDatabase> DatabaseFolder::Create(const Context& ctx, DatabaseTable::Claim& claim,
                                                 const CollectionSetup& setup,
                                                 const std::string& path) {
  // Noted before the check, so that whoever closes the table and then asks for the names sees it.
  creations_begun_.Lock()->insert(setup.Collection);
  // The paths that fail from here on do not take the name out again, so NamesInUse still reports
  // it.
  if (table_.closed()) return Error(sqlite::kClosed);
  claim.MarkAsCreating();

  LogCreation(setup, path);
  // A setup without a filter passes on an empty filter message, not an absent one.
  const syncclient::SyncClientDatabaseSetup client_setup{
      .DbPath = path,
      .Collection = setup.Collection,
      .Filter = setup.Filter.value_or(pb::PBSyncInputFilter()),
      .BatchSize = setup.BatchSize,
      .ClientId = options_.ClientId,
      .DisablePush = setup.DisablePush,
      .DisablePull = setup.DisablePull,
      .InitialDump = setup.InitialDump,
      .InitialDumpDownloader = options_.InitialDumpDownloader};
  ASSIGN_OR_RETURN(auto made,
                   syncclient::NewSyncClientDatabase(ctx, /*repeat=*/true, client_setup,
                                                     options_.Server, callback_, *options_.clock));
  // Entered before the client is moved into the result, and while the caller still holds the
  // claim.
  RETURN_IF_ERROR(claim.Enter(made.client));
  return AddedSyncDatabase{std::move(made.client), std::move(made.summary)};
}

std::set<std::string> DatabaseFolder::NamesInUse() const {
  // Starting from the creations begun includes those not yet in the table. A collection found in
  // both places appears once, as this is a set.
  std::set<std::string> names = creations_begun_.Load();
  for (const SyncClientDatabasePtr& db : table_.All()) names.insert(db->Collection);
  return names;
}

}  // namespace ovra::syncdbs
