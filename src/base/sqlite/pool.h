// The connections of one Database, and whose turn it is to write. Internal to this module.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/sqlite/database.h"
#include "base/sqlite/handle.h"

namespace ovra::sqlite {

// Any connection can be the writer's, and the one returned last goes out first. A file that one
// thread at a time uses thus keeps one descriptor and one warm page cache, which matters with a
// file for every collection. The connection that wrote last goes to the next writer, and to a
// reader only when no other is idle; only others are given the readers' smaller cache.
class Pool {
 public:
  Pool(std::string path, const Options& options, std::unique_ptr<Handle> first);

  const std::string& path() const { return path_; }

  Result<std::unique_ptr<Handle>> Borrow(bool writer);
  // Ends a loan; `handle` is null when its connection is not to be used again.
  void Return(std::unique_ptr<Handle> handle, bool writer);
  void Close();

 private:
  const std::string path_;
  const Options options_;

  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Handle>> idle_;
  // The connection that wrote last, while it is on loan or idle; only ever compared.
  const Handle* last_writer_ = nullptr;
  int on_loan_ = 0;
  bool writing_ = false;
  bool closed_ = false;
};

}  // namespace ovra::sqlite
