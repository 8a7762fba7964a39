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

  Status RunScript(std::string_view sql);
  // Without a visitor, rows are skipped.
  Status Run(std::string_view sql, const Params& params = {}, const RowVisitor* visit = nullptr);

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

  explicit Handle(sqlite3* connection) : connection_(connection) {}

  Error LastError() const;
  // Prepares the first statement of `sql` and removes it from there.
  Result<std::unique_ptr<sqlite3_stmt, Finalizer>> PrepareNext(std::string_view& sql);
  // A list of one statement, out of the cache or new.
  Result<std::list<Prepared>> Take(std::string_view sql);
  Status Bind(sqlite3_stmt* statement, const Params& params);
  Status Step(sqlite3_stmt* statement, const RowVisitor* visit);

  sqlite3* const connection_;
  // Most recently used first. A running statement is not in it, so a visitor can neither reset
  // nor evict the one that called it.
  std::list<Prepared> cache_;
};

}  // namespace ovra::sqlite
