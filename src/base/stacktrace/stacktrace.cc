#include "base/stacktrace/stacktrace.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "base/stacktrace/files.h"
#include "base/stacktrace/views.h"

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

// The symbols are read from the binaries through read-only views that are kept for later traces.
// After the first trace most of the library's debugging information is resident in them, some 60 MB
// that no later trace needs at once. Their pages are the file's own, never written, so they are
// handed back to the kernel after each trace, which reads again from the file what a later trace
// touches: a few hundred KB, for some microseconds more than a trace that finds them resident.
//
// Only the symbolizer's own views are handed back, and never one that is being unmapped: a view of
// the same file that another part of the process made (another library's symbolizer) may be
// unmapped at any moment, and whatever is mapped next at its address would lose its data. The
// symbolizer makes and releases its views through the two functions below, which keep them in
// slots. A view may be made or released in a signal handler, so the slots take no lock: each is
// one word, the view's address and its state, changed only by compare-and-swap.
struct ViewSlot {
  std::atomic<uintptr_t> word = 0;
  std::atomic<size_t> length = 0;  // Set before the word says it is held.
};

class OwnViews {
 public:
  static void Add(void* base, size_t length) {
    for (ViewSlot& slot : slots_) {
      uintptr_t free = 0;
      if (!slot.word.compare_exchange_strong(free, kFilling)) continue;
      slot.length.store(length, std::memory_order_relaxed);
      slot.word.store(Word(base, kHeld));
      return;
    }
    // No slot left: the view is only never handed back.
  }

  // Unmaps the view, or leaves that to the release that is handing it back at this moment.
  static void Remove(void* base, size_t length) {
    const uintptr_t held = Word(base, kHeld);
    const uintptr_t advising = Word(base, kAdvising);
    for (ViewSlot& slot : slots_) {
      uintptr_t word = slot.word.load();
      while (word == held || word == advising) {
        if (slot.word.compare_exchange_weak(word, word == held ? 0 : Word(base, kUnmapWanted))) {
          if (word == advising) return;
          // Free before it is unmapped: nothing hands back what may be mapped there next.
          munmap(base, length);
          return;
        }
      }
    }
    munmap(base, length);
  }

  static void HandBack() {
    for (ViewSlot& slot : slots_) {
      uintptr_t word = slot.word.load();
      if ((word & kStates) != kHeld) continue;
      const uintptr_t base = word & ~kStates;
      if (!slot.word.compare_exchange_strong(word, base | kAdvising)) continue;
      const size_t length = slot.length.load(std::memory_order_relaxed);
      madvise(reinterpret_cast<void*>(base), length, MADV_DONTNEED);
      word = base | kAdvising;
      if (!slot.word.compare_exchange_strong(word, base | kHeld)) {
        munmap(reinterpret_cast<void*>(base), length);  // Released meanwhile.
        slot.word.store(0);
      }
    }
  }

 private:
  // A view begins on a page, so the low bits of its address hold the state. 0 is a free slot.
  static constexpr uintptr_t kFilling = 1;
  static constexpr uintptr_t kHeld = 2;
  static constexpr uintptr_t kAdvising = 3;
  static constexpr uintptr_t kUnmapWanted = 4;
  static constexpr uintptr_t kStates = 7;

  static uintptr_t Word(void* base, uintptr_t state) {
    return reinterpret_cast<uintptr_t>(base) | state;
  }

  // A few for each binary loaded: its symbols, their names, its debugging information.
  static constinit inline std::array<ViewSlot, 1024> slots_{};
};

}  // namespace

std::string Current() {
  // One at a time: threads that fail together would otherwise each read the debugging information,
  // and hand it over in a way that the thread sanitizer cannot see.
  static constinit std::mutex mutex;
  std::string buffer(kMaxBytes, '\0');
  const std::lock_guard lock(mutex);
  std::string trace(Capture(buffer, Names::kReadable));
  OwnViews::HandBack();
  return trace;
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

// In place of the symbolizer's own pair, which its other parts call to map a part of a file and to
// unmap it again (see mmapio.c and internal.h in libbacktrace's sources): the same mappings, and
// kept track of, so that the views can be handed back after a trace. Both may run in a signal
// handler.
extern "C" {

int backtrace_get_view(backtrace_state*, int descriptor, off_t offset, uint64_t size,
                       backtrace_error_callback error_callback, void* data, backtrace_view* view) {
  if (static_cast<uint64_t>(static_cast<size_t>(size)) != size) {
    error_callback(data, "file size too large", 0);
    return 0;
  }
  const auto page = static_cast<uint64_t>(getpagesize());
  const uint64_t in_page = static_cast<uint64_t>(offset) % page;
  const size_t length = (size + in_page + page - 1) / page * page;
  void* const base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor,
                          offset - static_cast<off_t>(in_page));
  if (base == MAP_FAILED) {
    error_callback(data, "mmap", errno);
    return 0;
  }
  ovra::stacktrace::OwnViews::Add(base, length);
  *view = {.data = static_cast<const char*>(base) + in_page, .base = base, .len = length};
  return 1;
}

void backtrace_release_view(backtrace_state*, backtrace_view* view, backtrace_error_callback,
                            void*) {
  ovra::stacktrace::OwnViews::Remove(view->base, view->len);
}

// In place of the pair that opens the binaries and their debugging files (see posix.c), to leave
// out the system's debugging files of binaries other than the library's (see files.h).
int backtrace_open(const char* filename, backtrace_error_callback error_callback, void* data,
                   int* does_not_exist) {
  using ovra::stacktrace::internal::MayOpen;
  using ovra::stacktrace::internal::OwnBuildId;
  if (does_not_exist != nullptr) *does_not_exist = 0;
  int descriptor = -1;
  if (MayOpen(filename, OwnBuildId())) {
    descriptor = open(filename, O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) return descriptor;
  } else {
    errno = ENOENT;  // A debugging file that is not read is one that is not there.
  }
  if (errno == ENOENT && does_not_exist != nullptr) {
    *does_not_exist = 1;
  } else {
    error_callback(data, filename, errno);
  }
  return descriptor;
}

int backtrace_close(int descriptor, backtrace_error_callback error_callback, void* data) {
  if (close(descriptor) == 0) return 1;
  error_callback(data, "close", errno);
  return 0;
}

}  // extern "C"
