// Writes the record and the report of a crash. That must work while everything else is failing, so
// it takes no lock, has its buffers ready, and writes straight to descriptors.
#pragma once

#include <initializer_list>
#include <string_view>

#include "base/stacktrace/stacktrace.h"

namespace ovra::crashlog::internal {

// These two answer false, with errno set, when they fail.
bool WriteRaw(int descriptor, std::string_view bytes);

// From now on the report also goes to a duplicate of `descriptor`.
bool SetReportFile(int descriptor);

// While it lives, a crash on this thread leaves a record on `descriptor`, unless that is -1.
class RecordScope {
 public:
  explicit RecordScope(int descriptor);
  RecordScope(const RecordScope&) = delete;
  RecordScope& operator=(const RecordScope&) = delete;
  ~RecordScope();

 private:
  const int descriptor_;
  const void* const outer_;
};

// Writes about the first crash of the process, whose cause is `cause` strung together. A later
// caller writes nothing, but is held until the first has finished: it is about to end the process.
void ReportCrash(std::initializer_list<std::string_view> cause, stacktrace::Names names);

}  // namespace ovra::crashlog::internal
