#include "base/sqlite/database.h"

#include "base/file/file.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/sqlite/handle.h"
#include "base/sqlite/pool.h"

namespace ovra::sqlite {

Result<std::unique_ptr<Database>> Database::Open(std::string_view path, const Options& options) {
  if (path.empty() || path.contains('\0')) return Errorf("invalid database path %q", path);
  // SQLite reads some relative names as something else: ":memory:", and "file:" with options.
  const bool special = path.starts_with(':') || path.starts_with("file:");
  std::string file_path = Sprintf("%s%s", special ? "./" : "", path);
  // SQLite would make the file readable by all, and its journals after it. When this fails, so does
  // opening, with SQLite's own words.
  if (options.create) std::ignore = file::CreateOwnerOnlyIfAbsent(file_path);
  ASSIGN_OR_RETURN(std::unique_ptr<Handle> first, Handle::Open(file_path, options));
  return std::unique_ptr<Database>(
      new Database(std::make_shared<Pool>(std::move(file_path), options, std::move(first))));
}

Database::Database(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}

Database::~Database() { Close(); }

const std::string& Database::path() const { return pool_->path(); }

Connection Database::Read() { return Connection(pool_, /*writer=*/false); }

Connection Database::Write() { return Connection(pool_, /*writer=*/true); }

Result<Transaction> Database::Begin() {
  Connection connection = Write();
  // Taking the write lock now waits for another process; taking it after a read would fail.
  RETURN_IF_ERROR(connection.Exec("BEGIN IMMEDIATE"));
  return Transaction(std::move(connection));
}

void Database::Close() { pool_->Close(); }

void EnsureColumnExists(Database& db, std::string_view table, std::string_view column,
                        std::string_view column_type, bool create_index) {
  const auto existing = db.Read().QueryText(
      "SELECT name AS CNTREC FROM pragma_table_info(?) WHERE name=?", {table, column});
  if (!existing) {
    static_cast<void>(
        log::Failuref(existing.error(), "Unable to check if column '%v' exist", column));
    return;
  }
  if (existing->has_value()) return;

  log::Infof("Adding column %v to %v table", column, table);
  if (const Status added =
          db.Write().ExecScript(Sprintf("ALTER TABLE %s ADD %s %s", table, column, column_type));
      !added) {
    static_cast<void>(
        log::Failuref(added.error(), "Unable to add column %v to %v table", column, table));
    return;
  }
  // Adding a column rewrites no row.
  log::Infof("Added colum %v to %v table, affected %v rows", column, table, 0);
  if (!create_index) return;

  const Status indexed =
      db.Write().ExecScript(Sprintf("CREATE INDEX %sindex ON %s(%s)", column, table, column));
  if (!indexed) {
    static_cast<void>(
        log::Failuref(indexed.error(), "Unable to create index %vindex for %v", column, table));
    return;
  }
  log::Infof("Index %vindex created", column);
}

}  // namespace ovra::sqlite
