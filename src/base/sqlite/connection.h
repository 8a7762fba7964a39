// Running statements: connections, transactions and savepoints. They come from a Database.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error/error.h"
#include "base/sqlite/errors.h"
#include "base/sqlite/values.h"

namespace ovra::sqlite {

class Handle;
class Pool;

// Is handed each row of a query. It may answer nothing; a Status, whose error ends the query and
// becomes its result; or a Result<bool>, where false ends the query without an error.
class RowVisitor {
 public:
  template <std::invocable<const Row&> Visit>
  RowVisitor(Visit visit)  // NOLINT(google-explicit-constructor)
      : visit_([visit = std::move(visit)](const Row& row) mutable -> Result<bool> {
          using Answer = decltype(visit(row));
          if constexpr (std::is_void_v<Answer>) {
            visit(row);
            return true;
          } else if constexpr (std::is_same_v<Answer, Status>) {
            RETURN_IF_ERROR(visit(row));
            return true;
          } else {
            return visit(row);
          }
        }) {}

  Result<bool> operator()(const Row& row) const { return visit_(row); }

 private:
  std::function<Result<bool>(const Row&)> visit_;
};

// One connection, on loan from its Database for as long as this object lives, and for one thread
// at a time. When none could be had (the database is closed, say), every call answers that error.
//
// `sql` is one statement with a "?" for each parameter; values never go into the text. Statements
// are prepared once and kept. A visitor may run further statements on the same connection.
class Connection {
 public:
  Connection(Connection&& other) noexcept;
  ~Connection();

  // Runs any number of statements without parameters, up to the first that fails.
  Status ExecScript(std::string_view sql);
  Status Exec(std::string_view sql, const Params& params = {});
  // Exec that answers how many rows the INSERT, UPDATE or DELETE itself changed.
  Result<int64_t> ExecCount(std::string_view sql, const Params& params = {});
  // The row id of this connection's last successful INSERT.
  int64_t LastInsertRowId() const;

  Status Query(std::string_view sql, const Params& params, const RowVisitor& visit);

  // The first column of the first row; nothing when there is no row.
  Result<std::optional<int64_t>> QueryInt(std::string_view sql, const Params& params = {});
  Result<std::optional<std::string>> QueryText(std::string_view sql, const Params& params = {});
  // The first column of every row.
  Result<std::vector<int64_t>> QueryInts(std::string_view sql, const Params& params = {});
  Result<std::vector<std::string>> QueryTexts(std::string_view sql, const Params& params = {});

  // For a statement with one "IN (?*)", which stands for `ids`; `params` fill the other "?". It
  // runs once per chunk of ids, and not at all for none, so an ORDER BY, LIMIT or aggregate holds
  // per chunk, and ExecIn is all-or-nothing only in a transaction. ExecIn counts changed rows.
  Status QueryIn(std::string_view sql, const IdList& ids, const Params& params,
                 const RowVisitor& visit);
  Result<int64_t> ExecIn(std::string_view sql, const IdList& ids, const Params& params = {});

 private:
  friend class Database;
  friend class Transaction;

  Connection(std::shared_ptr<Pool> pool, bool writer);
  Result<Handle*> Usable() const;

  std::shared_ptr<Pool> pool_;
  Result<std::unique_ptr<Handle>> handle_;
  bool writer_;
  bool in_transaction_ = false;
};

class Savepoint;

// The writing connection inside a transaction, which is rolled back unless it was committed.
//
// SQLite itself rolls back on some failures, such as a full disk. From then on, and after Commit
// or Rollback, every statement fails instead of running outside the transaction. The turn to write
// is held until the object goes.
class Transaction : public Connection {
 public:
  Transaction(Transaction&&) noexcept = default;

  Status Commit();
  // For callers that report a failed rollback; succeeds when there is nothing left to undo.
  Status Rollback();

  // This transaction must not be moved while the savepoint lives.
  Result<Savepoint> BeginSavepoint();

 private:
  friend class Database;
  explicit Transaction(Connection connection);
};

// A part of a transaction that is undone, leaving the rest, unless it was released. Savepoints
// nest, and end in the reverse order of their making.
class Savepoint {
 public:
  Savepoint(Savepoint&& other) noexcept;
  ~Savepoint();

  // Keeps the changes as part of the transaction.
  Status Release();

 private:
  friend class Transaction;
  explicit Savepoint(Transaction& transaction) : transaction_(&transaction) {}

  Transaction* transaction_;  // Null once released or moved from.
};

}  // namespace ovra::sqlite
