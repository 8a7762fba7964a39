#include "base/sqlite/connection.h"

#include <algorithm>
#include <span>
#include <utility>

#include "base/sqlite/handle.h"
#include "base/sqlite/pool.h"
#include "base/text/strings.h"

namespace ovra::sqlite {
namespace {

constexpr std::string_view kListMarker = "?*";
constexpr size_t kIdsPerChunk = 500;

// Runs a statement for one chunk of ids, and answers whether to go on.
using RunChunk =
    std::function<Result<bool>(std::string_view sql, const Params& params, Handle::Reuse reuse)>;

Status ForEachChunk(std::string_view sql, const IdList& ids, const Params& params,
                    const RunChunk& run) {
  const auto [before, after, found] = text::Cut(sql, kListMarker);
  const size_t leading = text::Count(before, "?");
  if (!found || leading > params.size()) return Errorf("no place for a list of ids in %q", sql);

  const bool several = ids.ids().size() > kIdsPerChunk;
  for (std::span<const Param> rest = ids.ids(); !rest.empty();) {
    const std::span<const Param> chunk = rest.first(std::min(rest.size(), kIdsPerChunk));
    rest = rest.subspan(chunk.size());
    Params all = params;
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(leading), chunk.begin(), chunk.end());
    // The length of a long list's short last chunk is as good as random.
    const bool remainder = several && chunk.size() < kIdsPerChunk;
    ASSIGN_OR_RETURN(const bool wants_more,
                     run(text::Concat({before, Placeholders(chunk.size()), after}), all,
                         remainder ? Handle::Reuse::kOnce : Handle::Reuse::kKeep));
    if (!wants_more) break;
  }
  return {};
}

template <class T>
Result<std::optional<T>> FirstValue(Connection& connection, std::string_view sql,
                                    const Params& params, T (Row::*read)(int) const) {
  std::optional<T> value;
  RETURN_IF_ERROR(connection.Query(sql, params, [&](const Row& row) {
    value = (row.*read)(0);
    return false;
  }));
  return value;
}

template <class T>
Result<std::vector<T>> FirstColumn(Connection& connection, std::string_view sql,
                                   const Params& params, T (Row::*read)(int) const) {
  std::vector<T> values;
  RETURN_IF_ERROR(
      connection.Query(sql, params, [&](const Row& row) { values.push_back((row.*read)(0)); }));
  return values;
}

}  // namespace

Connection::Connection(std::shared_ptr<Pool> pool, bool writer)
    : pool_(std::move(pool)), handle_(pool_->Borrow(writer)), writer_(writer) {}

Connection::Connection(Connection&& other) noexcept = default;

Connection::~Connection() {
  if (!handle_ || !*handle_) return;
  // A connection that cannot roll back is closed instead, which undoes the transaction too.
  if (!(*handle_)->Rollback()) handle_->reset();
  pool_->Return(*std::move(handle_), writer_);
}

Result<Handle*> Connection::Usable() const {
  RETURN_IF_ERROR(handle_);
  if (in_transaction_ && !(*handle_)->InTransaction()) {
    return Errorf("transaction has already been committed or rolled back");
  }
  return handle_->get();
}

Status Connection::ExecScript(std::string_view sql) {
  ASSIGN_OR_RETURN(Handle* const handle, Usable());
  return handle->RunScript(sql);
}

Status Connection::Exec(std::string_view sql, const Params& params) {
  ASSIGN_OR_RETURN(Handle* const handle, Usable());
  return handle->Run(sql, params);
}

Result<int64_t> Connection::ExecCount(std::string_view sql, const Params& params) {
  RETURN_IF_ERROR(Exec(sql, params));
  return (*handle_)->Changes();
}

int64_t Connection::LastInsertRowId() const { return handle_ ? (*handle_)->LastInsertRowId() : 0; }

Status Connection::Query(std::string_view sql, const Params& params, const RowVisitor& visit) {
  ASSIGN_OR_RETURN(Handle* const handle, Usable());
  return handle->Run(sql, params, &visit);
}

Result<std::optional<int64_t>> Connection::QueryInt(std::string_view sql, const Params& params) {
  return FirstValue(*this, sql, params, &Row::Int);
}

Result<std::optional<std::string>> Connection::QueryText(std::string_view sql,
                                                         const Params& params) {
  return FirstValue(*this, sql, params, &Row::Text);
}

Result<std::vector<int64_t>> Connection::QueryInts(std::string_view sql, const Params& params) {
  return FirstColumn(*this, sql, params, &Row::Int);
}

Result<std::vector<std::string>> Connection::QueryTexts(std::string_view sql,
                                                        const Params& params) {
  return FirstColumn(*this, sql, params, &Row::Text);
}

Status Connection::QueryIn(std::string_view sql, const IdList& ids, const Params& params,
                           const RowVisitor& visit) {
  ASSIGN_OR_RETURN(Handle* const handle, Usable());
  Result<bool> wants_more = true;
  const RowVisitor noting_end = [&](const Row& row) { return wants_more = visit(row); };
  const RunChunk run = [&](std::string_view chunk, const Params& all,
                           Handle::Reuse reuse) -> Result<bool> {
    RETURN_IF_ERROR(Usable());
    RETURN_IF_ERROR(handle->Run(chunk, all, &noting_end, reuse));
    return wants_more;
  };
  return ForEachChunk(sql, ids, params, run);
}

Result<int64_t> Connection::ExecIn(std::string_view sql, const IdList& ids, const Params& params) {
  ASSIGN_OR_RETURN(Handle* const handle, Usable());
  int64_t total = 0;
  const RunChunk run = [&](std::string_view chunk, const Params& all,
                           Handle::Reuse reuse) -> Result<bool> {
    RETURN_IF_ERROR(Usable());
    RETURN_IF_ERROR(handle->Run(chunk, all, nullptr, reuse));
    total += handle->Changes();
    return true;
  };
  RETURN_IF_ERROR(ForEachChunk(sql, ids, params, run));
  return total;
}

Transaction::Transaction(Connection connection) : Connection(std::move(connection)) {
  in_transaction_ = true;
}

Status Transaction::Commit() { return Exec("COMMIT"); }

Status Transaction::Rollback() { return (*handle_)->Rollback(); }

// Savepoints may share a name: it always means the innermost.
Result<Savepoint> Transaction::BeginSavepoint() {
  RETURN_IF_ERROR(Exec("SAVEPOINT part"));
  return Savepoint(*this);
}

Savepoint::Savepoint(Savepoint&& other) noexcept
    : transaction_(std::exchange(other.transaction_, nullptr)) {}

Savepoint::~Savepoint() {
  if (transaction_ == nullptr) return;
  if (transaction_->Exec("ROLLBACK TO part") && Release()) return;
  // Half of a change must never be committed, so what cannot be undone alone takes all with it.
  static_cast<void>(transaction_->Rollback());
}

Status Savepoint::Release() {
  if (transaction_ == nullptr) return Errorf("savepoint has already been released");
  RETURN_IF_ERROR(transaction_->Exec("RELEASE part"));
  transaction_ = nullptr;
  return {};
}

}  // namespace ovra::sqlite
