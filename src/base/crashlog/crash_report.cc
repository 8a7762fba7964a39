#include "base/crashlog/crash_report.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>

#include "base/file/system_error.h"

namespace ovra::crashlog::internal {
namespace {

constexpr int kMaxWaitForFirstCrashMs = 30'000;

constinit std::atomic<int> report_file = -1;
constinit std::atomic<pid_t> crashed_thread = 0;
constinit std::atomic<bool> reported = false;

// Only the first thread to crash uses these.
constinit std::array<char, 512> header_buffer{};
constinit std::array<char, stacktrace::kMaxBytes> stack_buffer{};

// Points to the descriptor of the thread's innermost RecordScope. It is not a thread_local, whose
// first use on a thread allocates. SetReportFile makes the key before any handler can need it.
pthread_key_t RecordKey() {
  static const pthread_key_t key = [] {
    pthread_key_t made{};
    pthread_key_create(&made, nullptr);
    return made;
  }();
  return key;
}

// "LABEL CAUSE\n\n", with the cause cut to fit.
std::string_view Header(std::string_view label, std::initializer_list<std::string_view> cause) {
  constexpr std::string_view kEnd = "\n\n";
  char* const text = header_buffer.data();
  const size_t room = header_buffer.size() - kEnd.size();
  size_t used = label.copy(text, room);
  for (const std::string_view piece : cause) used += piece.copy(text + used, room - used);
  used += kEnd.copy(text + used, kEnd.size());
  return {text, used};
}

// A failure to write is ignored: there is nobody left to tell.
void WriteStack(int descriptor, std::string_view stack) {
  WriteRaw(descriptor, stack);
  WriteRaw(descriptor, "\n");
  fsync(descriptor);
}

void WriteFirstCrash(std::initializer_list<std::string_view> cause, stacktrace::Names names) {
  // The cause is on its way to the disk before the stack is walked, which may crash in turn.
  std::string_view stack;
  const auto write_entry = [&](int descriptor, std::string_view label) {
    if (descriptor < 0) return;
    WriteRaw(descriptor, Header(label, cause));
    if (stack.empty()) stack = stacktrace::Capture(stack_buffer, names);
    WriteStack(descriptor, stack);
  };
  if (const void* record = pthread_getspecific(RecordKey())) {
    write_entry(*static_cast<const int*>(record), "panic: ");
  }
  write_entry(report_file, "fatal error: ");
  write_entry(STDERR_FILENO, "fatal error: ");
}

}  // namespace

bool WriteRaw(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written =
        file::RetryInterrupted([&] { return write(descriptor, bytes.data(), bytes.size()); });
    if (written < 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool SetReportFile(int descriptor) {
  RecordKey();
  const int duplicate = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) return false;
  if (const int previous = report_file.exchange(duplicate); previous >= 0) close(previous);
  return true;
}

RecordScope::RecordScope(int descriptor)
    : descriptor_(descriptor), outer_(pthread_getspecific(RecordKey())) {
  pthread_setspecific(RecordKey(), &descriptor_);
}

RecordScope::~RecordScope() { pthread_setspecific(RecordKey(), outer_); }

void ReportCrash(std::initializer_list<std::string_view> cause, stacktrace::Names names) {
  pid_t first = 0;
  if (crashed_thread.compare_exchange_strong(first, gettid())) {
    WriteFirstCrash(cause, names);
    reported = true;
  } else if (first != gettid()) {
    for (int ms = 0; !reported && ms < kMaxWaitForFirstCrashMs; ms += 10) poll(nullptr, 0, 10);
  }
}

}  // namespace ovra::crashlog::internal
