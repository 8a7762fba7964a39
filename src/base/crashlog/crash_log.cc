/*
 * Opens the crash log, routes reports to it, and runs calls so that an exception in them ends the
 * process with a record. OpenAppendOnly sets up what holds for the whole process; RunGuarded sets
 * up what holds for one thread and one call, so each thread that wants a record needs a guarded
 * call of its own.
 */
#include "base/crashlog/crash_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "base/crashlog/crash_handlers.h"
#include "base/crashlog/crash_report.h"
#include "base/crashlog/exception_barrier.h"
#include "base/file/path.h"
#include "base/file/system_error.h"
#include "base/log/log.h"
#include "base/oqtime/layout.h"
#include "base/stacktrace/stacktrace.h"
#include "base/task/sleep.h"
#include "base/task/task.h"

namespace ovra::crashlog {
namespace {

file::Descriptor Duplicate(const file::Descriptor& descriptor) {
  return file::Descriptor(fcntl(descriptor.get(), F_DUPFD_CLOEXEC, 0));
}

std::string StartHeader(std::string_view app_version, const Clock& clock) {
  return Sprintf("<-- App version %s started at %s -->\n", app_version,
                 oqtime::Format(clock.Now(), "02.01.2006 15:04:05", oqtime::Zone::Local()));
}

}  // namespace

OpenedPanicLog OpenAppendOnly(std::string_view folder, std::string_view app_version,
                              const Clock& clock) {
  const std::string path = file::JoinPath(folder, kFileName);
  // A link in the file's place would have the reports appended to whatever file it names.
  const file::Descriptor log_file(open(file::SystemPath(path).c_str(),
                                       O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                                       0600));
  // Without a file this call installs no handlers either.
  if (!log_file) return {.error = file::SystemError("open", path).Wrap("open panic log file")};

  std::vector<Error> problems;
  // Later problems are collected, not returned at once, so the remaining steps still run.
  const auto note = [&](std::string_view step, std::string_view operation) {
    problems.push_back(file::SystemError(operation, path).Wrap(step));
  };
  if (!internal::SetReportFile(log_file.get())) note("set crash output", "dup");
  internal::InstallCrashHandlers();
  if (!internal::WriteRaw(log_file.get(), StartHeader(app_version, clock))) {
    note("write startup header", "write");
  }
  // log_file closes on return. The duplicate shares its O_APPEND mode, so records too go to the
  // end of the file.
  file::Descriptor duplicate = Duplicate(log_file);
  if (!duplicate) note("dup panic fd", "dup");

  OpenedPanicLog opened{.log = std::make_shared<PanicLog>(std::move(duplicate))};
  if (const Status joined = JoinErrors(std::move(problems)); !joined) opened.error = joined.error();
  return opened;
}

void internal::RunGuarded(const PanicLog* log, std::function<void()> call) {
  // A signal stack belongs to one thread, so each guarded call sees to it for the thread it runs
  // on.
  stacktrace::ReserveSignalStack();
  // The scope encloses the barrier, so the record's descriptor is still set when an exception ends
  // the process.
  const RecordScope record(log != nullptr ? log->panicFD() : -1);
  CallBehindExceptionBarrier([](void* f) { (*static_cast<std::function<void()>*>(f))(); }, &call);
}

void TestCrash(const Clock& clock) {
  // The task keeps a reference to `clock`, which must outlive it.
  task::Spawn([&clock] {
    log::Error("Crashing for testing purposes");
    std::fputs("Hello", stdout);
    std::fflush(stdout);
    task::Sleep(3s, clock);
    throw std::runtime_error("Crashing for testing purposes");
  });
}

}  // namespace ovra::crashlog
