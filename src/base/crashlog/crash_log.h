// The file in the data folder that notes every start of the library, and why the process crashed.
//
// A crash is an exception that nobody catches, or a fatal signal. The first one of the process
// leaves a report, "fatal error: " with the cause and the stack of the crashing thread, in the
// file and on standard error. Inside Recover a record that begins "panic: " goes before it. Then
// the crash is passed on to whatever handler the host had installed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error/error.h"
#include "base/file/stream.h"
#include "base/oqtime/clock.h"

namespace ovra::crashlog {

inline constexpr std::string_view kFileName = "go_panic.txt";

// The open crash log. Threads may share it.
class PanicLog {
 public:
  explicit PanicLog(file::Descriptor descriptor) : descriptor_(std::move(descriptor)) {}

  // Where records go; -1 if nowhere.
  int panicFD() const { return descriptor_.get(); }

 private:
  const file::Descriptor descriptor_;
};

struct OpenedPanicLog {
  std::shared_ptr<const PanicLog> log;  // Null if the file could not be opened.
  std::optional<Error> error;           // Every problem met. There may be a log all the same.
};

// Opens or creates the file in `folder`, appends the start header, and sends the crash report
// there for the rest of the process's life. A link in the file's place is not followed but is a
// failure to open. The folder is the caller's to check: whoever may write in it could put one
// there.
OpenedPanicLog OpenAppendOnly(std::string_view folder, std::string_view app_version,
                              const Clock& clock = SystemClock());

namespace internal {
void RunGuarded(const PanicLog* log, std::function<void()> call);
}  // namespace internal

// The crash guard: runs `call` and answers what it answers. No exception gets out; it ends the
// process like any other crash, after its record has been written to `log` (unless that is null).
template <class Call>
auto Recover(const PanicLog* log, Call&& call) {
  if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
    internal::RunGuarded(log, [&] { call(); });
  } else {
    std::optional<std::invoke_result_t<Call>> result;
    internal::RunGuarded(log, [&] { result.emplace(call()); });
    return *std::move(result);
  }
}

// Returns at once. Three seconds later an unguarded background task crashes the process.
void TestCrash(const Clock& clock = SystemClock());

}  // namespace ovra::crashlog
