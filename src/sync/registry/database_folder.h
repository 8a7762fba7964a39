// The database files of a working folder: finding, opening and creating them, and setting damaged
// ones aside. Internal to this module.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/task/context.h"
#include "base/task/guarded.h"
#include "sync/registry/database_table.h"
#include "sync/registry/options.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::syncdbs {

// Threads may share it. The options must outlive it.
class DatabaseFolder {
 public:
  explicit DatabaseFolder(const SyncDbsOptions& options);

  DatabaseTable& table() { return table_; }

  Result<std::string> PathOf(std::string_view collection) const;

  // Opens the files that are to be synced, side by side. Failures are logged.
  void LoadAll();

  // See SyncDbs::GetSyncDbMaybe.
  Result<SyncClientDatabasePtr> Open(std::string_view collection);

  // Creates the database unless it exists, and sets `created` if it did.
  Result<AddedSyncDatabase> OpenOrCreate(const Context& ctx, const CollectionSetup& setup,
                                         bool& created);

  // The open collections, and those of which a creation may have left a file.
  std::set<std::string> NamesInUse() const;

 private:
  void Load(const std::string& collection);
  Result<SyncClientDatabasePtr> OpenClaimed(DatabaseTable::Claim& claim,
                                            std::string_view collection, const std::string& path);
  Result<AddedSyncDatabase> Create(const Context& ctx, DatabaseTable::Claim& claim,
                                   const CollectionSetup& setup, const std::string& path);

  const SyncDbsOptions& options_;
  const std::shared_ptr<syncclient::SyncUpdateCallback> callback_;
  DatabaseTable table_;
  task::Guarded<std::set<std::string>> creations_begun_;
};

}  // namespace ovra::syncdbs
