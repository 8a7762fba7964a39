// An open SQLite connection with its prepared statements. Internal to this module.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/sqlite/database.h"

struct sqlite3;

namespace ovra::sqlite {

// For one thread at a time.
class Handle {
 public:
  static Result<std::unique_ptr<Handle>> Open(const std::string& path, const Options& options);

  ~Handle();
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // Whether a statement is kept prepared after it ran. One whose text is seldom seen again, such
  // as the short last chunk of a long list of ids, would only push more useful ones out of the
  // cache while holding memory in proportion to its length.
  enum class Reuse { kKeep, kOnce };

  Status RunScript(std::string_view sql);
  // Without a visitor, rows are skipped.
  Status Run(std::string_view sql, const Params& params = {}, const RowVisitor* visit = nullptr,
             Reuse reuse = Reuse::kKeep);

  // Sizes the page cache for a loan: the small one is Options::reader_cache_kib, when that is set,
  // else the engine's default. Shrinking it drops the least recently used pages.
  void PrepareLoan(bool small_cache);

  int64_t Changes() const;
  int64_t LastInsertRowId() const;
  bool InTransaction() const;
  // Succeeds when no transaction is open.
  Status Rollback();

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const;
  };
  struct Prepared {
    std::string sql;
    std::unique_ptr<sqlite3_stmt, Finalizer> statement;
  };
  struct Taken {
    std::list<Prepared> one;
    bool cached;
  };

  Handle(sqlite3* connection, int reader_cache_kib)
      : connection_(connection), reader_cache_kib_(reader_cache_kib) {}

  Error LastError() const;
  // Prepares the first statement of `sql` and removes it from there.
  Result<std::unique_ptr<sqlite3_stmt, Finalizer>> PrepareNext(std::string_view& sql);
  // A list of one statement, out of the cache or new.
  Result<Taken> Take(std::string_view sql);
  Status Bind(sqlite3_stmt* statement, const Params& params);
  Status Step(sqlite3_stmt* statement, const RowVisitor* visit);

  sqlite3* const connection_;
  const int reader_cache_kib_;
  // The cache size that writing uses, as the pragma gives it; 0 until it is first needed.
  int64_t default_cache_size_ = 0;
  bool sized_for_reading_ = false;
  // Most recently used first. A running statement is not in it, so a visitor can neither reset
  // nor evict the one that called it.
  std::list<Prepared> cache_;
};

}  // namespace ovra::sqlite
