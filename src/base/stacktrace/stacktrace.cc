#include "base/stacktrace/stacktrace.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <signal.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace ovra::stacktrace {
namespace {

// Missing debugging information only makes the trace poorer.
void IgnoreError(void*, const char*, int) {}

// Made without a lock, since a signal handler may be the first to ask. Null if memory has run out.
backtrace_state* Symbols() {
  static constinit std::atomic<backtrace_state*> shared = nullptr;
  if (shared.load() == nullptr) {
    backtrace_state* none = nullptr;
    shared.compare_exchange_strong(
        none, backtrace_create_state(nullptr, /*threaded=*/1, IgnoreError, nullptr));
  }
  return shared.load();
}

class TraceWriter {
 public:
  TraceWriter(std::span<char> buffer, Names names) : buffer_(buffer), names_(names) {}

  std::string_view text() const { return {buffer_.data(), used_}; }
  bool full() const { return used_ == buffer_.size(); }

  void AddAddress(uintptr_t address) {
    // Calls back once, and once more for each function that was inlined there.
    const size_t before = used_;
    const auto add = [](void* self, uintptr_t at, const char* file, int line, const char* name) {
      static_cast<TraceWriter*>(self)->AddFrame(at, file, line, name);
      return 0;
    };
    backtrace_pcinfo(Symbols(), address, add, IgnoreError, this);
    if (used_ == before) AddFrame(address, nullptr, 0, nullptr);
  }

 private:
  void AddFrame(uintptr_t address, const char* file, int line, const char* function) {
    AppendFunction(function != nullptr ? function : SymbolAt(address));
    Append("\n\t");
    if (file != nullptr) {
      Append(file);
      Append(":");
      AppendNumber(static_cast<uintptr_t>(line), 10);
    } else {
      Append("0x");
      AppendNumber(address, 16);
    }
    Append("\n");
  }

  static const char* SymbolAt(uintptr_t address) {
    const char* symbol = "??";
    const auto keep = [](void* out, uintptr_t, const char* name, uintptr_t, uintptr_t) {
      if (name != nullptr) *static_cast<const char**>(out) = name;
    };
    backtrace_syminfo(Symbols(), address, keep, IgnoreError, &symbol);
    return symbol;
  }

  void AppendFunction(const char* name) {
    const bool demangle = names_ == Names::kReadable && std::string_view(name).starts_with("_Z");
    const std::unique_ptr<char, void (*)(void*)> readable(
        demangle ? abi::__cxa_demangle(name, nullptr, nullptr, nullptr) : nullptr, std::free);
    Append(readable ? readable.get() : name);
  }

  void AppendNumber(uintptr_t number, int base) {
    char digits[24];
    Append({digits, std::to_chars(std::begin(digits), std::end(digits), number, base).ptr});
  }

  void Append(std::string_view piece) {
    used_ += piece.copy(buffer_.data() + used_, buffer_.size() - used_);
  }

  const std::span<char> buffer_;
  const Names names_;
  size_t used_ = 0;
};

class SignalStack {
 public:
  SignalStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    memory_ = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory_ == MAP_FAILED) return;
    const stack_t spare{.ss_sp = memory_, .ss_flags = 0, .ss_size = kSize};
    sigaltstack(&spare, nullptr);
  }

  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

  ~SignalStack() {
    if (memory_ == MAP_FAILED) return;
    // The host may have put its own in its place since.
    if (stack_t current{}; sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory_) {
      current.ss_flags = SS_DISABLE;
      sigaltstack(&current, nullptr);
    }
    munmap(memory_, kSize);
  }

 private:
  // Only address space until a handler runs on it.
  static constexpr size_t kSize = 256 * 1024;

  void* memory_ = MAP_FAILED;
};

}  // namespace

std::string Current() {
  // One at a time: threads that fail together would otherwise each read the debugging information,
  // and hand it over in a way that the thread sanitizer cannot see.
  static constinit std::mutex mutex;
  std::string buffer(kMaxBytes, '\0');
  const std::lock_guard lock(mutex);
  return std::string(Capture(buffer, Names::kReadable));
}

[[gnu::noinline]] std::string_view Capture(std::span<char> buffer, Names names) {
  if (Symbols() == nullptr) return {};
  TraceWriter writer(buffer, names);
  const auto add = [](void* data, uintptr_t address) {
    auto& trace = *static_cast<TraceWriter*>(data);
    // The outermost frame has no caller, and reports the address before 0.
    if (address != UINTPTR_MAX) trace.AddAddress(address);
    return trace.full() ? 1 : 0;
  };
  backtrace_simple(Symbols(), /*skip=*/1, add, IgnoreError, &writer);
  return writer.text();
}

void ReserveSignalStack() { thread_local const SignalStack stack; }

}  // namespace ovra::stacktrace
