// One SQLite file, shared by any number of threads: readers in parallel beside one writer.
//
//   ASSIGN_OR_RETURN(auto db, sqlite::Database::Open(path));
//   ASSIGN_OR_RETURN(auto name, db->Read().QueryText("SELECT name FROM job WHERE id = ?", {id}));
//
//   ASSIGN_OR_RETURN(auto tx, db->Begin());
//   RETURN_IF_ERROR(tx.Exec("INSERT INTO job VALUES(?,?)", {id, sqlite::Blob{bytes}}));
//   return tx.Commit();
//
// Every connection enforces foreign keys and has unicode_upper() and unicode_lower(), since the
// built-in functions know only ASCII. Journal and synchronous modes are the engine's defaults, in
// which a commit and a running query wait for each other, up to the busy timeout. An owner whose
// queries or writes may take longer keeps them apart with a read-write lock of its own, and no
// thread writes from inside a query on another connection.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/sqlite/connection.h"

namespace ovra::sqlite {

struct Options {
  // Whether a missing file is made, readable and writable by its owner only; its folder must exist.
  bool create = true;
  // How long a statement waits for a locked file before it fails (IsBusy).
  std::chrono::milliseconds busy_timeout = std::chrono::seconds(5);
  // How many connections are kept between uses. Each holds a descriptor and up to 2 MB of pages;
  // a reader beyond them pays for opening the file.
  size_t max_idle_connections = 4;
  // Keeps the engine's scratch data out of temporary files, which spares a savepoint a write for
  // each page that it changes. Not for a file that is vacuumed: that would copy it into memory.
  bool scratch_in_memory = false;
  // The page cache of a connection while it reads, in KiB; 0 leaves it at the engine's default,
  // which a connection always has while it writes: a transaction whose changed pages outgrow the
  // cache writes them out before its commit. Of a file much larger than the default, a read keeps
  // little but the upper levels of its trees, which lookups want: a scan reads its pages once.
  int reader_cache_kib = 0;
};

class Database {
 public:
  // `path` names a file. Its content is first looked at by the first statement, so that is where
  // a damaged file fails.
  static Result<std::unique_ptr<Database>> Open(std::string_view path, const Options& options = {});

  ~Database();  // Closes.
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& path() const;

  // A connection for queries, at once. It sees only what has been committed.
  Connection Read();
  // The connection for changes, each statement its own transaction. Waits until the previous
  // writer's Connection or Transaction is gone, so a thread must not ask while it holds one.
  Connection Write();
  // The same, inside a transaction.
  Result<Transaction> Begin();

  // Waits for the connections on loan to come back, then releases the file. From the moment it is
  // called, new ones answer kClosed. It may be called again.
  void Close();

 private:
  explicit Database(std::shared_ptr<Pool> pool);

  const std::shared_ptr<Pool> pool_;
};

// Upgrades an older file: adds the column when the table lacks it, and then, if asked, the index
// "<column>index". Failures are only logged. The names are the program's own, never outside input.
void EnsureColumnExists(Database& db, std::string_view table, std::string_view column,
                        std::string_view column_type, bool create_index);

}  // namespace ovra::sqlite
