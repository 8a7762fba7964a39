// Deleting databases: one, an organisation's, or all of them.

#include <utility>

#include "base/file/file.h"
#include "base/log/log.h"
#include "org/companies/registry.h"
#include "sync/registry/database_folder.h"
#include "sync/registry/pass_runner.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::syncdbs {

// Answers false for a database that is kept for its unpushed changes.
Result<bool> SyncDbs::deleteSyncDatabase(std::string_view collection, Unpushed unpushed) {
  // A name that has no path fails here, before anything is claimed or paused.
  ASSIGN_OR_RETURN(const std::string path, folder_->PathOf(collection));
  // The claim first: waiting for it may take a whole first sync, which should hold up no pass.
  DatabaseTable::Claim claim = folder_->table().Take(collection);
  // Held until the function returns, so passes stay paused while the database is closed and its
  // files are removed.
  const auto paused = passes_->Pause();

  // Looked up after the claim, since the first sync that held it may have added the database
  // meanwhile. A null result skips the closing steps, but the file is removed all the same.
  const SyncClientDatabasePtr db = folder_->table().Find(collection);
  if (db && unpushed == Unpushed::kKeep) {
    // Asking and closing are one call. On false the function leaves before Erase, so the table
    // entry, the previous sync ID and the file all stay.
    ASSIGN_OR_RETURN(const bool closed, db->CloseUnlessPending());
    if (!closed) return false;
  }
  claim.Erase();
  passes_->deletePreviousSyncID(collection);
  // A failed close returns before the file is touched, though the table entry is already gone.
  if (db) RETURN_IF_ERROR(db->db().Close());
  RETURN_IF_ERROR(file::RemoveSQLiteDatabase(path));
  log::Infof("Deleted sync database for %v", collection);
  return true;
}

// The first database that can't answer ends the search with its error, and the names gathered so
// far are dropped.
Result<std::vector<std::string>> SyncDbs::PendingLocalChangeCollections() const {
  std::vector<std::string> names;
  for (const SyncClientDatabasePtr& db : OpenDatabases()) {
    ASSIGN_OR_RETURN(const bool pending, db->HasUnsentWork());
    if (pending) names.push_back(db->Collection);
  }
  return names;
}

// Each matching name ends up in one of Deleted, Pending or Failed, and a failure doesn't stop the
// rest. With the prefix "AB", "ABNotes" is tried and "CDNotes" is passed over.
OrgSyncCleanupResult SyncDbs::CleanupOrgSyncDatabases(std::string_view org_num) {
  OrgSyncCleanupResult result{.OrgNum = std::string(org_num),
                              .Prefix = companies::PrefixForOrgNum(org_num)};
  // Every name starts with an empty prefix, so going on would delete the databases of all
  // organisations.
  if (result.Prefix.empty()) return result;
  for (const std::string& name : CollectionNames()) {
    if (!name.starts_with(result.Prefix)) continue;
    // The condition tests for an error only. A kept database is a success that holds false, which
    // is why the value is looked at separately.
    if (const Result<bool> deleted = deleteSyncDatabase(name, Unpushed::kKeep)) {
      (*deleted ? result.Deleted : result.Pending).push_back(name);
    } else {
      result.Failed[name] = deleted.error().text();
    }
  }
  return result;
}

// An empty name does nothing and succeeds. The bool can be dropped because kDiscard never answers
// false.
Status SyncDbs::RemoveSyncDatabase(std::string_view collection) {
  if (!collection.empty()) RETURN_IF_ERROR(deleteSyncDatabase(collection, Unpushed::kDiscard));
  return {};
}

// True means nothing is left to remove, which an empty name also gets; false means the database
// was kept.
Result<bool> SyncDbs::RemoveSyncDatabaseUnlessPending(std::string_view collection) {
  if (collection.empty()) return true;
  return deleteSyncDatabase(collection, Unpushed::kKeep);
}

Status SyncDbs::ReplaceSyncDatabaseFile(std::string_view collection,
                                        const std::string& replacement) {
  ASSIGN_OR_RETURN(const std::string path, folder_->PathOf(collection));
  // Checked before the current database is closed, so a missing replacement leaves it open and in
  // place.
  if (!file::FileExists(replacement))
    return Errorf("no database to put in place of %v", collection);
  // The same order as in deleteSyncDatabase: the claim, then the pause.
  DatabaseTable::Claim claim = folder_->table().Take(collection);
  const auto paused = passes_->Pause();
  if (const SyncClientDatabasePtr db = folder_->table().Find(collection)) {
    // The collection leaves the table here, and nothing below opens the new file.
    claim.Erase();
    RETURN_IF_ERROR(db->db().Close());
  }
  // The old file's journals would be applied to the new one.
  RETURN_IF_ERROR(file::RemoveIfExists(path + "-wal"));
  RETURN_IF_ERROR(file::RemoveIfExists(path + "-shm"));
  RETURN_IF_ERROR(file::RemoveIfExists(path + "-journal"));
  // Last, so that a journal that can't be removed leaves the old file where it was. The
  // replacement is moved, not copied.
  RETURN_IF_ERROR(file::Rename(replacement, path));
  log::Infof("Replaced sync database for %v", collection);
  return {};
}

// Shuts down first, so that no background pass is using a database whose file goes. Unpushed
// changes are discarded, and a failure is collected without stopping the rest.
Status SyncDbs::NukeWithError() {
  log::Info("Removing all sync databases with error reporting");
  std::vector<Error> failures;
  if (const Status closed = ShutdownWithError(); !closed) failures.push_back(closed.error());
  // Asked of the folder, because the table that CollectionNames reads has been closed by the
  // shutdown.
  for (const std::string& name : folder_->NamesInUse()) {
    if (const Status removed = RemoveSyncDatabase(name); !removed) {
      failures.push_back(Errorf("remove sync db for %s: %w", name, removed.error()));
    }
  }
  return JoinErrors(std::move(failures));
}

// Takes the same steps as NukeWithError, but failures go to the log alone.
void SyncDbs::Nuke() {
  log::Info("Removing all sync databases");
  Shutdown();
  for (const std::string& name : folder_->NamesInUse()) {
    if (const Status removed = RemoveSyncDatabase(name); !removed) {
      log::Warnf("Unable to remove sync db for %v: %v", name, removed.error());
    }
  }
}

// Shuts down last, unlike the other two, and so also closes the databases that were kept.
Status SyncDbs::NukeUnlessPendingWithError() {
  log::Info("Removing the sync databases that have nothing to push");
  stop_.Cancel();  // The checks need the databases open, but should not wait for the network.
  std::vector<Error> failures;
  for (const std::string& name : CollectionNames()) {
    const Result<bool> deleted = deleteSyncDatabase(name, Unpushed::kKeep);
    if (!deleted) {
      log::Warnf("Unable to remove sync db for %v: %v", name, deleted.error());
      failures.push_back(Errorf("remove sync db for %s: %w", name, deleted.error()));
    } else if (!*deleted) {
      // Being kept is no failure, so the returned status doesn't show it.
      log::Infof("Keeping sync db for %v, which has unpushed changes", name);
    }
  }
  if (const Status closed = ShutdownWithError(); !closed) {
    log::Errorf("Unable to close sync dbs: %v", closed.error());
    failures.push_back(closed.error());
  }
  return JoinErrors(std::move(failures));
}

// Each failure is logged where it happens.
void SyncDbs::NukeUnlessPending() { static_cast<void>(NukeUnlessPendingWithError()); }

}  // namespace ovra::syncdbs
