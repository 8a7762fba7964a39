#include "store/features/database.h"

#include <algorithm>
#include <cstdio>

#include "base/file/file.h"
#include "store/features/file.h"
#include "store/features/schema.h"

namespace ovra::store {
namespace {

using internal::FileLock;
using internal::Logged;

// A collection's reads are lookups by id, global id or index, and whole-table reads of files that
// grow far beyond the engine's default cache. The upper levels of the trees, which lookups use, fit
// in this, and a whole-table read gains nothing from a larger cache: its pages are read once. With
// a file for each of dozens of collections, and a second connection for each that two threads read
// at once, the default would hold megabytes of pages that no read comes back for.
constexpr int kReaderCacheKib = 512;

Result<int64_t> HighestChangeId(sqlite::Connection connection) {
  ASSIGN_OR_RETURN(const auto saved,
                   Logged(connection.QueryInt("SELECT IFNULL(MAX(geometryid), 0) FROM geometry"),
                          "Failed fetching max geometryid from geometry"));
  ASSIGN_OR_RETURN(const auto deleted,
                   Logged(connection.QueryInt("SELECT IFNULL(MAX(stamp), 0) FROM deleted"),
                          "Failed fetching max stamp from deleted"));
  return std::max(saved.value_or(0), deleted.value_or(0));
}

}  // namespace

Result<std::shared_ptr<Database>> NewOrOpenDatabase(std::string path, const Clock& clock) {
  auto opened = sqlite::Database::Open(
      path, {.scratch_in_memory = true, .reader_cache_kib = kReaderCacheKib});
  if (!opened) return log::Failure(opened.error(), "Failed opening " + path);
  sqlite::Database& db = **opened;
  RETURN_IF_ERROR(internal::CreateOrUpgradeSchema(db));
  ASSIGN_OR_RETURN(const int64_t highest, HighestChangeId(db.Read()));
  return std::make_shared<Database>(
      std::make_unique<internal::File>(std::move(path), *std::move(opened), clock, highest));
}

Database::Database(std::unique_ptr<internal::File> file)
    : Writer(*file), owned_file_(std::move(file)) {}

Database::~Database() = default;

Status Database::Close() {
  RETURN_IF_ERROR(CloseIf([](const Reader&) { return true; }));
  return {};
}

Result<bool> Database::CloseIf(const std::function<Result<bool>(const Reader&)>& check) {
  const FileLock lock(file_, FileLock::Mode::kExclusive, "Close");
  {
    // The connection must be back before closing, which waits for it.
    sqlite::Connection connection = file_.db->Read();
    ASSIGN_OR_RETURN(const bool wanted, check(Reader(file_, &connection)));
    if (!wanted) return false;
  }
  file_.db->Close();
  file_.cells.Truncate();
  file_.held.Lock()->values = nullptr;  // Those too need the file from now on.
  return true;
}

Status Database::Delete() {
  if (const Status closed = Close(); !closed) {
    return log::Failure(closed.error(), "Unable to delete db");
  }
  if (const Status removed = file::RemoveSQLiteDatabase(DbPath()); !removed) {
    return log::Failure(removed.error(), "Unable to delete remove path");
  }
  std::fputs(Sprintf("DeleteCollection %s OK\n", DbPath()).c_str(), stderr);
  return {};
}

Result<int64_t> Database::GetAtomicInt(const Context& /*ctx*/, std::string_view /*key*/) const {
  return Errorf("this db does not (yet) support atomic int");
}

}  // namespace ovra::store
