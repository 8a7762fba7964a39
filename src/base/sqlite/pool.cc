#include "base/sqlite/pool.h"

#include <algorithm>
#include <iterator>

namespace ovra::sqlite {

// Further connections never create: if the file has been removed, that is to be an error rather
// than a second, empty database.
Pool::Pool(std::string path, const Options& options, std::unique_ptr<Handle> first)
    : path_(std::move(path)),
      options_{.create = false,
               .busy_timeout = options.busy_timeout,
               .max_idle_connections = options.max_idle_connections,
               .scratch_in_memory = options.scratch_in_memory,
               .reader_cache_kib = options.reader_cache_kib} {
  idle_.push_back(std::move(first));
}

Result<std::unique_ptr<Handle>> Pool::Borrow(bool writer) {
  std::unique_ptr<Handle> handle;
  bool small_cache = !writer;
  {
    std::unique_lock lock(mutex_);
    if (writer) returned_.wait(lock, [this] { return !writing_ || closed_; });
    if (closed_) return Error(kClosed);
    if (writer) writing_ = true;
    ++on_loan_;
    if (!idle_.empty()) {
      // A reader leaves the last writer's connection alone while there is another, which keeps
      // that one's pages for the next write.
      auto chosen = std::prev(idle_.end());
      const auto writers = std::ranges::find(idle_, last_writer_, &std::unique_ptr<Handle>::get);
      if (writer && writers != idle_.end()) chosen = writers;
      if (!writer && chosen == writers && idle_.size() > 1) chosen = std::prev(chosen);
      handle = std::move(*chosen);
      idle_.erase(chosen);
      small_cache = small_cache && handle.get() != last_writer_;
    }
  }
  if (!handle) {
    Result<std::unique_ptr<Handle>> opened = Handle::Open(path_, options_);
    if (!opened) {
      Return(nullptr, writer);
      return opened;
    }
    handle = *std::move(opened);
  }
  handle->PrepareLoan(small_cache);
  return handle;
}

void Pool::Return(std::unique_ptr<Handle> handle, bool writer) {
  const std::lock_guard lock(mutex_);
  if (writer) last_writer_ = handle.get();
  if (handle && idle_.size() < options_.max_idle_connections) idle_.push_back(std::move(handle));
  if (handle.get() == last_writer_) last_writer_ = nullptr;
  handle.reset();  // Before Close can learn that the loan has ended.
  if (writer) writing_ = false;
  --on_loan_;
  if (writer || closed_) returned_.notify_all();
}

void Pool::Close() {
  std::unique_lock lock(mutex_);
  closed_ = true;
  returned_.notify_all();
  returned_.wait(lock, [this] { return on_loan_ == 0; });
  idle_.clear();
  last_writer_ = nullptr;
}

}  // namespace ovra::sqlite
