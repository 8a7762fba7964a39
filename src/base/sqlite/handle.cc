/*
 * Runs SQL on one SQLite connection and turns engine failures into errors that carry the extended
 * result code. Run takes a statement from the cache or prepares it, binds the parameters, steps
 * through the rows, resets it and usually puts it at the front of the cache. RunScript bypasses
 * the cache and prepares each statement only when the one before has finished. Connections are
 * opened without the engine's mutex, so callers must keep each to one thread at a time.
 */
#include "base/sqlite/handle.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "base/text/unicode.h"

namespace ovra::sqlite {
namespace {

constexpr size_t kCachedStatements = 64;

// SQLite takes a null pointer for NULL, even with a length of 0.
const char* NonNullData(std::string_view bytes) { return bytes.empty() ? "" : bytes.data(); }

// Binds one parameter; std::visit picks the overload by the kind of value. SQLITE_STATIC means
// that the engine keeps only a pointer to text and blobs, so the parameters must outlive the
// stepping.
struct Binder {
  sqlite3_stmt* statement;
  int index;

  int operator()(std::nullptr_t) const { return sqlite3_bind_null(statement, index); }
  int operator()(int64_t number) const { return sqlite3_bind_int64(statement, index, number); }
  int operator()(double number) const { return sqlite3_bind_double(statement, index, number); }
  int operator()(std::string_view text) const {
    return sqlite3_bind_text64(statement, index, NonNullData(text), text.size(), SQLITE_STATIC,
                               SQLITE_UTF8);
  }
  int operator()(Blob blob) const {
    return sqlite3_bind_blob64(statement, index, NonNullData(blob.bytes), blob.bytes.size(),
                               SQLITE_STATIC);
  }
};

template <std::string (*Map)(std::string_view)>
void MapText(sqlite3_context* context, int /*count*/, sqlite3_value** arguments) {
  // The text is fetched before its length, since the conversion to UTF-8 can change the length.
  const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
  if (data == nullptr) return;  // NULL gives NULL.
  const std::string mapped = Map({data, static_cast<size_t>(sqlite3_value_bytes(arguments[0]))});
  // SQLITE_TRANSIENT has the engine copy the result, which is destroyed on return.
  sqlite3_result_text64(context, mapped.data(), mapped.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

template <std::string (*Map)(std::string_view)>
bool AddTextFunction(sqlite3* connection, const char* name) {
  // Declared deterministic, the function may be used in an index, and the engine may reuse a
  // result for equal arguments.
  return sqlite3_create_function(connection, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 MapText<Map>, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

void Handle::Finalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

Result<std::unique_ptr<Handle>> Handle::Open(const std::string& path, const Options& options) {
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (options.create ? SQLITE_OPEN_CREATE : 0);
  sqlite3* connection = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &connection, flags, nullptr);
  // To be closed after a failure too.
  std::unique_ptr<Handle> handle(new Handle(connection, options.reader_cache_kib));
  // The chain stops at the first failure, so LastError still describes that call.
  const bool ready =
      opened == SQLITE_OK &&
      sqlite3_busy_timeout(connection, static_cast<int>(options.busy_timeout.count())) ==
          SQLITE_OK &&
      sqlite3_db_config(connection, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr) == SQLITE_OK &&
      AddTextFunction<text::ToUpper>(connection, "unicode_upper") &&
      AddTextFunction<text::ToLower>(connection, "unicode_lower") &&
      (!options.scratch_in_memory || sqlite3_exec(connection, "PRAGMA temp_store = MEMORY", nullptr,
                                                  nullptr, nullptr) == SQLITE_OK);
  if (!ready) return handle->LastError();
  return handle;
}

Handle::~Handle() {
  // Statements must be finalized before the closing; with any left, sqlite3_close_v2 would put off
  // releasing the file.
  cache_.clear();
  sqlite3_close_v2(connection_);
}

Status Handle::RunScript(std::string_view sql) {
  while (!sql.empty()) {
    // Prepared only now, so a statement can use a table that an earlier one in the script created.
    // A failure ends the script, but does not itself undo what ran before.
    ASSIGN_OR_RETURN(const auto statement, PrepareNext(sql));
    if (!statement) break;
    RETURN_IF_ERROR(Step(statement.get(), nullptr));
  }
  return {};
}

Status Handle::Run(std::string_view sql, const Params& params, const RowVisitor* visit,
                   Reuse reuse) {
  ASSIGN_OR_RETURN(Taken taken, Take(sql));
  sqlite3_stmt* statement = taken.one.front().statement.get();
  Status status = Bind(statement, params);
  if (status) status = Step(statement, visit);
  // A statement that its visitor ended early commits here, which can fail.
  if (sqlite3_reset(statement) != SQLITE_OK && status) status = std::unexpected(LastError());
  // A kept statement must not go on pointing into the caller's parameters.
  sqlite3_clear_bindings(statement);

  // A statement that came from the cache goes back even with kOnce; a new one is finalized here.
  if (reuse == Reuse::kOnce && !taken.cached) return status;
  // A visitor that ran the same text has left a second copy in the cache; the search finds the one
  // nearer the front.
  cache_.splice(cache_.begin(), taken.one);
  if (cache_.size() > kCachedStatements) cache_.pop_back();
  return status;
}

// A failure leaves the cache as it was, which is no worse than not asking, and is met again by the
// loan's own first statement.
void Handle::PrepareLoan(bool small_cache) {
  const bool for_reading = small_cache && reader_cache_kib_ > 0;
  if (for_reading == sized_for_reading_) return;
  if (default_cache_size_ == 0) {
    // Read here rather than on opening, which is to leave the file unread.
    const RowVisitor keep = [this](const Row& row) { default_cache_size_ = row.Int(0); };
    if (!Run("PRAGMA cache_size", {}, &keep, Reuse::kOnce) || default_cache_size_ == 0) return;
  }
  const int64_t size = for_reading ? -int64_t{reader_cache_kib_} : default_cache_size_;
  if (sqlite3_exec(connection_, Sprintf("PRAGMA cache_size = %d", size).c_str(), nullptr, nullptr,
                   nullptr) == SQLITE_OK) {
    // Set only on success, so after a failure the next loan tries again.
    sized_for_reading_ = for_reading;
  }
}

int64_t Handle::Changes() const { return sqlite3_changes64(connection_); }

int64_t Handle::LastInsertRowId() const { return sqlite3_last_insert_rowid(connection_); }

// The engine turns autocommit back on when it rolls back by itself, as on a full disk, so this
// also notices a transaction lost that way.
bool Handle::InTransaction() const { return sqlite3_get_autocommit(connection_) == 0; }

Status Handle::Rollback() { return InTransaction() ? Run("ROLLBACK") : Status(); }

Error Handle::LastError() const {
  // Both values describe the connection's latest call, so this must run before another call
  // replaces them.
  return Error::With(ResultCode{sqlite3_extended_errcode(connection_)},
                     sqlite3_errmsg(connection_));
}

// The statement is null when nothing but white space and comments is left.
auto Handle::PrepareNext(std::string_view& sql)
    -> Result<std::unique_ptr<sqlite3_stmt, Finalizer>> {
  // The engine takes the length as an int, so a longer text must not reach the cast below.
  if (sql.size() > std::numeric_limits<int>::max()) return Errorf("statement is too long");
  sqlite3_stmt* statement = nullptr;
  const char* start = NonNullData(sql);
  const char* rest = nullptr;
  if (sqlite3_prepare_v2(connection_, start, static_cast<int>(sql.size()), &statement, &rest) !=
      SQLITE_OK) {
    return LastError();
  }
  // Leaves what follows the statement: "SELECT 1; DELETE FROM job" becomes " DELETE FROM job".
  sql.remove_prefix(static_cast<size_t>(rest - start));
  return std::unique_ptr<sqlite3_stmt, Finalizer>(statement);
}

auto Handle::Take(std::string_view sql) -> Result<Taken> {
  Taken taken{.one = {}, .cached = true};
  if (const auto cached = std::ranges::find(cache_, sql, &Prepared::sql); cached != cache_.end()) {
    // Splicing moves the list node itself, so neither text nor statement is copied.
    taken.one.splice(taken.one.begin(), cache_, cached);
    return taken;
  }
  std::string_view rest = sql;
  ASSIGN_OR_RETURN(auto statement, PrepareNext(rest));
  // A trailing comment yields null and passes; a second statement is refused before the first has
  // run.
  ASSIGN_OR_RETURN(const auto second, PrepareNext(rest));
  if (!statement || second) return Errorf("expected exactly one statement in %q", sql);
  taken.one.push_back({std::string(sql), std::move(statement)});
  taken.cached = false;
  return taken;
}

Status Handle::Bind(sqlite3_stmt* statement, const Params& params) {
  const int expected = sqlite3_bind_parameter_count(statement);
  // The engine would silently take a parameter left unbound as NULL.
  if (params.size() != static_cast<size_t>(expected)) {
    return Errorf("expected %d parameters, got %d", expected, params.size());
  }
  int index = 0;
  for (const Param& param : params) {
    // The engine numbers parameters from 1, hence the increment before use.
    if (std::visit(Binder{statement, ++index}, param.content()) != SQLITE_OK) return LastError();
  }
  return {};
}

Status Handle::Step(sqlite3_stmt* statement, const RowVisitor* visit) {
  while (true) {
    const int code = sqlite3_step(statement);
    if (code == SQLITE_DONE) return {};
    if (code != SQLITE_ROW) return LastError();
    if (visit == nullptr) continue;
    // The Row reads the statement's current row, so views taken from it end with the next step.
    ASSIGN_OR_RETURN(const bool wants_more, (*visit)(Row(statement)));
    // The statement is left in the middle of its rows, and Run's reset ends it.
    if (!wants_more) return {};
  }
}

}  // namespace ovra::sqlite
