/*
 * Lends connections to reads and runs writes as transactions, keeping the state held in memory in
 * step with the file. A read outside a transaction takes the shared lock and a connection for as
 * long as its Loan lives, while a read on a view uses the view's connection and takes no lock. An
 * outermost write takes the exclusive lock and works on a Pending copy of the held state, which is
 * published only after a successful commit. A write inside another becomes a savepoint, and its
 * copy passes to the outer Pending once it is released.
 */
#include "store/features/file.h"

#include "store/features/writer.h"

namespace ovra::store {
namespace internal {
namespace {

constexpr size_t kMaxCachedCells = 10'240;
constexpr Duration kNoteworthyLockWait = 10ms;

auto CellCacheOptions() {
  memorycache::Option<std::shared_ptr<const DBGeometries>> options;
  options.MaxEntriesKey = kMaxCachedCells;
  return options;
}

}  // namespace

File::File(std::string file_path, std::unique_ptr<sqlite::Database> opened,
           const Clock& time_source, int64_t highest_change_id)
    : path(std::move(file_path)),
      clock(time_source),
      db(std::move(opened)),
      change_clock(time_source, highest_change_id),
      cells(CellCacheOptions(), time_source) {}

// The shared pointer is copied out under the guard, so the collection stays alive while its name
// is read, even if another one is stored meanwhile.
std::string File::CollectionName() const {
  const model::CollectionPtr collection = held.Lock()->collection;
  return collection ? collection->Name : "";
}

FileLock::FileLock(File& file, Mode mode, std::string_view operation) {
  const Duration asked = file.clock.Monotonic();
  if (mode == Mode::kShared) {
    shared_ = std::shared_lock(file.lock);
  } else {
    exclusive_ = std::unique_lock(file.lock);
  }
  if (const Duration waited = file.clock.Monotonic() - asked; waited > kNoteworthyLockWait) {
    log::Debugf("%v waited %v to get lock for %v", file.CollectionName(), waited, operation);
  }
}

// Borrow fills `lock_` and `connection_` while `view_` is being initialised. That works because
// both are declared before `view_` and so are constructed already; declared after it, they would
// be reset to empty.
Loan::Loan(const Reader& reader, std::string_view operation)
    : view_(reader.file_,
            reader.connection_ != nullptr ? reader.connection_ : Borrow(reader.file_, operation),
            reader.pending_) {}

// The lock comes before the connection. Members are destroyed in reverse order, so the connection
// is given back while the lock is still held.
sqlite::Connection* Loan::Borrow(File& file, std::string_view operation) {
  lock_.emplace(file, FileLock::Mode::kShared, operation);
  return &connection_.emplace(file.db->Read());
}

}  // namespace internal

namespace {

using internal::Pending;

// A failed rollback is added to the error that caused it, so the first cause is not lost.
Error RolledBack(sqlite::Transaction& transaction, const Error& failure) {
  const Status undone = transaction.Rollback();
  return undone ? failure : Errorf("%w and %w", failure, undone.error());
}

// An empty index list is stored as null, which means not read yet, so the next reader looks in the
// file again.
void Publish(internal::File& file, internal::Held held) {
  if (held.indexes && held.indexes->empty()) held.indexes = nullptr;
  file.held.Store(std::move(held));
}

}  // namespace

const std::string& Reader::DbPath() const { return file_.path; }

// All reads through the view given to `read` share one lock, so no write falls between them. The
// view borrows from the Loan and must not be kept after the callback.
void Reader::InSnapshot(std::string_view name,
                        const std::function<void(const Reader&)>& read) const {
  const internal::Loan loan(*this, name);
  read(loan.view());
}

// The transaction serves as the reader's connection, so reads through this writer see its
// uncommitted changes and take no lock. It keeps a pointer to `pending`, which must outlive it.
Writer::Writer(internal::File& file, Pending& pending)
    : Reader(file, &pending.transaction, &pending) {}

const Clock& Writer::clock() const { return file_.clock; }

Status Writer::InTransaction(std::string_view name, const std::function<Status(Writer&)>& write) {
  return pending_ != nullptr ? InSavepoint(write) : InOwnTransaction(name, write);
}

Status Writer::InOwnTransaction(std::string_view name,
                                const std::function<Status(Writer&)>& write) {
  // Declared before the transaction, so the lock is released only after the transaction is gone,
  // on every way out.
  const internal::FileLock lock(file_, internal::FileLock::Mode::kExclusive, name);
  ASSIGN_OR_RETURN(sqlite::Transaction transaction, file_.db->Begin());
  Pending pending{transaction, file_.held.Load()};
  Writer view(file_, pending);
  if (const Status written = write(view); !written) return RolledBack(transaction, written.error());

  const Status committed = transaction.Commit();
  // Also after a failure: a commit that fails on its last step may have taken effect.
  if (pending.features_changed) file_.cells.Truncate();
  // After a failed commit it is uncertain whether the file has the old or the new values, so they
  // are forgotten and read again.
  if (!committed) file_.held.Lock()->values = nullptr;
  RETURN_IF_ERROR(internal::Logged(committed, "Unable to commit transaction"));
  // Still under the exclusive lock, so no reader that holds the shared lock can see the new file
  // content with the old memory.
  Publish(file_, std::move(pending.held));
  return {};
}

Status Writer::InSavepoint(const std::function<Status(Writer&)>& write) {
  ASSIGN_OR_RETURN(sqlite::Savepoint savepoint, pending_->transaction.BeginSavepoint());
  // The copy starts with the outer flag, so assigning it back below cannot clear a true one. On an
  // early return the copy is dropped and the outer Pending stays as it was.
  Pending part = *pending_;
  Writer view(file_, part);
  RETURN_IF_ERROR(write(view));
  RETURN_IF_ERROR(savepoint.Release());
  pending_->held = std::move(part.held);
  pending_->features_changed = part.features_changed;
  return {};
}

Result<int64_t> Writer::Execute(std::string_view name, std::string_view sql,
                                const sqlite::Params& params) {
  return Transact(name, [&](Writer& tx) { return tx.connection_->ExecCount(sql, params); });
}

}  // namespace ovra::store
