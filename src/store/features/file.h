// The state that a Database and its views share, and the locking of it. Private to this module.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/memorycache/cache.h"
#include "base/sqlite/database.h"
#include "base/task/guarded.h"
#include "base/task/rw_lock.h"
#include "store/features/change_clock.h"
#include "store/features/reader.h"

namespace ovra::store::internal {

// The named values that have been read or written, by key; an empty one is known to be missing.
using HeldValues = std::map<std::string, std::optional<KeyValue>, std::less<>>;

// What is kept in memory of the file's content. Null means not read yet. It changes only under the
// file's lock, so it never lags behind a write.
struct Held {
  model::CollectionPtr collection;
  std::shared_ptr<const std::vector<Index>> indexes;
  // Sync reads a few of them for each collection at every pass, which would otherwise cost each
  // pass a query of every file.
  std::shared_ptr<const HeldValues> values;
};

// An open transaction or savepoint, with the changes to memory that wait for its success.
struct Pending {
  sqlite::Transaction& transaction;
  Held held;
  bool features_changed = false;
};

class File {
 public:
  File(std::string file_path, std::unique_ptr<sqlite::Database> opened, const Clock& time_source,
       int64_t highest_change_id);

  // Empty while no record is held.
  std::string CollectionName() const;

  const std::string path;
  const Clock& clock;
  const std::unique_ptr<sqlite::Database> db;
  ChangeClock change_clock;
  task::Guarded<Held> held;

  // Filled under the shared lock and emptied under the exclusive one, so no entry outlives a write.
  memorycache::Cache<std::shared_ptr<const DBGeometries>> cells;

  // Keeps queries and commits apart, which would otherwise wait for each other inside the engine,
  // and only up to its timeout. Take it through FileLock.
  task::RwLock lock;
};

// Holds the file's lock. A long wait for it is logged under the operation's name, and the thread's
// log lines are kept back until it has been released.
class FileLock {
 public:
  enum class Mode { kShared, kExclusive };

  FileLock(File& file, Mode mode, std::string_view operation);

 private:
  log::Hold log_hold_;
  std::shared_lock<task::RwLock> shared_;
  std::unique_lock<task::RwLock> exclusive_;
};

// The lock and the connection for one read: the reader's own when it is a view, else new ones.
class Loan {
 public:
  Loan(const Reader& reader, std::string_view operation);

  sqlite::Connection& operator*() const { return *view_.connection_; }
  sqlite::Connection* operator->() const { return view_.connection_; }

  // For further reads under the same lock.
  const Reader& view() const { return view_; }

 private:
  sqlite::Connection* Borrow(File& file, std::string_view operation);

  std::optional<FileLock> lock_;
  std::optional<sqlite::Connection> connection_;
  const Reader view_;
};

// Logs a failure of the engine, and wraps it with `text`. Any other outcome is passed on: a closed
// database, an ended context, or a failure that has been logged already.
template <class T>
Result<T> Logged(Result<T> result, std::string_view text,
                 std::source_location where = std::source_location::current()) {
  if (result || result.error().template As<sqlite::ResultCode>() == nullptr) return result;
  return log::Failure({result.error(), where}, text);
}

// The value of a "LIMIT ?".
inline int64_t SqlLimit(int64_t limit) { return limit > 0 ? limit : -1; }

}  // namespace ovra::store::internal
