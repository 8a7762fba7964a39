// Tells whether an SQLite file may have changed, without a connection: the engine counts each
// committed change in the file's header, whichever process or connection made it.
//
//   ChangeCounter counter = ChangeCounter::Open(path).value();
//   std::optional<uint32_t> before = counter.Read();
//   ... later, an equal answer means that nothing was committed in between.
//
// The count is kept only in the rollback journal modes, the engine's default; for a file in WAL
// mode Read() answers nothing. Threads may share one.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error/error.h"
#include "base/file/stream.h"

namespace ovra::sqlite {

class ChangeCounter {
 public:
  // Opens the file for reading only; it must exist.
  static Result<ChangeCounter> Open(std::string_view path);

  // The count now. Nothing when it cannot be read or does not count changes.
  std::optional<uint32_t> Read() const;

 private:
  explicit ChangeCounter(file::Descriptor file) : file_(std::move(file)) {}

  file::Descriptor file_;
};

}  // namespace ovra::sqlite
