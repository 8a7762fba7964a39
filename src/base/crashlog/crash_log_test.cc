/*
 * Crashes child processes on purpose and reads the file that they leave. EXPECT_EXIT runs the
 * crashing lambda in a child, which opens the log in dir_; the parent then checks how the child
 * ended and what it wrote. Start and StartWithHostsHandlers belong inside that lambda, or the
 * handlers would be installed in the test process itself.
 */
#include "base/crashlog/crash_log.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "base/file/file.h"
#include "base/oqtime/fake_clock.h"
#include "base/stacktrace/stacktrace.h"
#include "base/task/event.h"
#include "base/task/task.h"
#include "testing/check/check.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::crashlog {
namespace {

using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::KilledBySignal;
using ::testing::Not;
using ::testing::StartsWith;

constexpr int kHostHandlerExitCode = 42;

[[gnu::noinline]] void ThrowFromDeepInside() { throw std::runtime_error("index out of range"); }

[[gnu::noinline]] int Recurse(int depth) {
  [[maybe_unused]] volatile char frame[256] = {};
  // depth starts at 0 and only grows, so the stack runs out first. The addition after the call and
  // the volatile frame keep the recursion from becoming a loop.
  return depth < 0 ? 0 : Recurse(depth + 1) + frame[0];
}

size_t Count(std::string_view text, std::string_view piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != text.npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

class CrashLogDeathTest : public ::testing::Test {
 protected:
  // In the process that is to crash. It stands for a host that has no handler of its own.
  const PanicLog* Start() {
    // A handler that is already there, such as a sanitizer's, would otherwise be taken for the
    // host's and run after the report.
    signal(SIGSEGV, SIG_DFL);
    return StartWithHostsHandlers();
  }

  const PanicLog* StartWithHostsHandlers() {
    const rlimit no_core_files{};
    setrlimit(RLIMIT_CORE, &no_core_files);
    log_ = OpenAppendOnly(dir_.path(), "1.0").log;
    return log_.get();
  }

  std::string Content() const { return file::ReadFile(dir_.Path(kFileName)).value(); }

  std::string AfterHeader() const {
    const std::string content = Content();
    return content.substr(content.find('\n') + 1);
  }

  fixture::TempDir dir_;
  std::shared_ptr<const PanicLog> log_;
};

TEST_F(CrashLogDeathTest, EveryStartAppendsAHeader) {
  const auto start_twice = [&] {
    // The header has local time, so the zone is pinned: 14:00 in Oslo's summer time is 12:00 UTC.
    setenv("TZ", "Europe/Oslo", 1);
    tzset();
    const FakeClock clock;
    const bool failed = OpenAppendOnly(dir_.path(), "1.0", clock).error ||
                        OpenAppendOnly(dir_.path(), "1.1", clock).error;
    _exit(Recover(nullptr, [&] { return failed ? 1 : 0; }));
  };
  EXPECT_EXIT(start_twice(), ExitedWithCode(0), "");
  EXPECT_EQ(Content(),
            "<-- App version 1.0 started at 17.05.2024 14:00:00 -->\n"
            "<-- App version 1.1 started at 17.05.2024 14:00:00 -->\n");
}

TEST_F(CrashLogDeathTest, AnExceptionInAGuardedCallIsRecordedWhereItWasThrownAndNeverGetsOut) {
  const auto host = [&] {
    try {
      // If the exception got out, it would be caught here, the lambda would return, and the death
      // test would fail.
      Recover(Start(), ThrowFromDeepInside);
    } catch (...) {
    }
  };
  EXPECT_EXIT(host(), KilledBySignal(SIGABRT), "fatal error: index out of range");
  const std::string written = AfterHeader();
  EXPECT_THAT(written, StartsWith("panic: index out of range\n\n"));
  EXPECT_THAT(written, HasSubstr("\n\nfatal error: index out of range\n\n"));
  // Once in the record and once in the report: the throwing frames were still on the stack for
  // both.
  EXPECT_EQ(Count(written, "ThrowFromDeepInside"), 2u) << written;
}

TEST_F(CrashLogDeathTest, ACrashOnAnotherThreadLeavesAReportButNoRecord) {
  const auto crash = [&] {
    FakeClock clock;
    Recover(Start(), [&] { TestCrash(clock); });
    // Time may move only once the task sleeps, or its three seconds would start after the jump.
    clock.AwaitSleepers(1);
    clock.Advance(3s);
    // Nothing sets this event; the wait keeps the child alive until the task crashes it.
    task::Event().Wait();
  };
  EXPECT_EXIT(crash(), KilledBySignal(SIGABRT), "");
  EXPECT_THAT(AfterHeader(), AllOf(StartsWith("fatal error: Crashing for testing purposes\n\n"),
                                   HasSubstr("crash_log.cc:"), Not(HasSubstr("panic: "))));
}

TEST_F(CrashLogDeathTest, OfSeveralCrashesAtOnceOnlyOneIsWrittenAndInFull) {
  const auto crash = [&] {
    const PanicLog* log = Start();
    task::Event ready;
    task::Group group;
    for (int i = 0; i < 4; ++i) {
      group.Spawn([&] {
        ready.Wait();
        Recover(log, ThrowFromDeepInside);
      });
    }
    ready.Set();
  };
  EXPECT_EXIT(crash(), KilledBySignal(SIGABRT), "");
  EXPECT_EQ(Count(Content(), "panic: "), 1u);
  EXPECT_EQ(Count(Content(), "ThrowFromDeepInside"), 2u);
}

TEST_F(CrashLogDeathTest, AStackOverflowIsRecordedWithItsTraceCut) {
  const auto crash = [&] {
    const PanicLog* log = Start();
    // A new thread has no signal stack until Recover reserves one, and without it the handler
    // could not run after the overflow.
    std::thread([&] { Recover(log, [] { return Recurse(0); }); }).join();
  };
  EXPECT_EXIT(crash(), KilledBySignal(SIGSEGV), "");
  constexpr std::string_view kHeader = "panic: SIGSEGV: segmentation violation\n\n";
  EXPECT_THAT(AfterHeader(), AllOf(StartsWith(kHeader), HasSubstr("Recurse")));
  // The record is the header and exactly kMaxBytes of trace, so the newline before the report
  // stands right at that sum.
  EXPECT_EQ(AfterHeader().find("\nfatal error: SIGSEGV"), kHeader.size() + stacktrace::kMaxBytes);
}

TEST_F(CrashLogDeathTest, TheHostsSignalHandlerRunsAfterTheReport) {
  const auto crash = [&] {
    // Set before the log is opened, because the handlers in place at that moment count as the
    // host's.
    signal(SIGBUS, [](int) { _exit(kHostHandlerExitCode); });
    StartWithHostsHandlers();
    // With a host handler in place a report needs InterruptedTheLibrary; this raise qualifies
    // because the test code is linked into the same module.
    raise(SIGBUS);
  };
  EXPECT_EXIT(crash(), ExitedWithCode(kHostHandlerExitCode), "");
  EXPECT_THAT(AfterHeader(), StartsWith("fatal error: SIGBUS: bus error\n\n"));
}

TEST_F(CrashLogDeathTest, TheHostsTerminateHandlerRunsAfterARecordWithItsCauseCut) {
  const auto crash = [&] {
    std::set_terminate([] { _exit(kHostHandlerExitCode); });
    Recover(Start(), [] { throw std::runtime_error(std::string(1000, 'x')); });
  };
  EXPECT_EXIT(crash(), ExitedWithCode(kHostHandlerExitCode), "");
  // Of 1000 characters 503 remain; with "panic: " and two newlines that makes 512 bytes.
  EXPECT_THAT(AfterHeader(), StartsWith("panic: " + std::string(503, 'x') + "\n\n"));
}

// Whoever planted it would have the headers and the reports appended to a file of the user's own.
TEST_F(CrashLogDeathTest, ALinkInTheFilesPlaceIsNotFollowed) {
  const std::string target = dir_.Write("authorized_keys", "");
  ASSERT_EQ(symlink(target.c_str(), dir_.Path(kFileName).c_str()), 0);
  const OpenedPanicLog opened = OpenAppendOnly(dir_.path(), "1.0");
  EXPECT_EQ(opened.log, nullptr);
  ASSERT_TRUE(opened.error);
  EXPECT_THAT(opened.error->text(), StartsWith("open panic log file: open "));
  // Still empty: not even the start header went through the link.
  EXPECT_EQ(file::ReadFile(target).value(), "");
}

TEST_F(CrashLogDeathTest, WithoutAFileCallsStillRunAndACrashIsPassedOn) {
  // O_CREAT creates the file but not a missing folder, so the open fails.
  const OpenedPanicLog opened = OpenAppendOnly(dir_.Path("missing"), "1.0");
  EXPECT_EQ(opened.log, nullptr);
  ASSERT_TRUE(opened.error);
  EXPECT_THAT(opened.error->text(), StartsWith("open panic log file: open "));
  EXPECT_EQ(Recover(nullptr, [] { return 7; }), 7);
  EXPECT_EXIT(Recover(nullptr, ThrowFromDeepInside), KilledBySignal(SIGABRT), "");
}

}  // namespace
}  // namespace ovra::crashlog
