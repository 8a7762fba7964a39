// A scope guard for something whose Close() can fail where nobody is left to tell.
#pragma once

#include <source_location>
#include <string>
#include <utility>

#include "base/error/error.h"
#include "base/log/failure.h"

namespace ovra::log {

// Calls `Status Close()` at the end of the scope and logs its failure, unless that has exactly the
// ignored text. `closable` may be null, and otherwise outlives the guard.
//
//   const log::Closer closer(&writer);
template <class Closable>
class [[nodiscard]] Closer {
 public:
  explicit Closer(Closable* closable, std::string ignored_error = "",
                  std::source_location where = std::source_location::current())
      : closable_(closable), ignored_error_(std::move(ignored_error)), where_(where) {}
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;

  ~Closer() {
    if (closable_ == nullptr) return;
    const Status closed = closable_->Close();
    if (closed || closed.error().text() == ignored_error_) return;
    (void)Failure({closed.error(), where_}, "Unable to close statement");
  }

 private:
  Closable* const closable_;
  const std::string ignored_error_;
  const std::source_location where_;
};

}  // namespace ovra::log
