#include "base/stacktrace/stacktrace.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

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
// that no later trace needs at once. Their pages are the file's own, unchanged, so they can be
// handed back to the kernel, which reads again from the file what a later trace touches.
class DebugViews {
 public:
  // After a trace; not from a signal handler, since it reads files and asks the dynamic linker.
  // Finding the views costs far more than a trace, so it is done again only once the resident
  // pages of mapped files have grown by kRegrowth since. Callers take turns.
  static void ReleaseIfGrown() {
    static constinit int64_t resident_after_release = -1;
    const int64_t resident = ResidentFileBytes();
    if (resident_after_release >= 0 && resident - resident_after_release < kRegrowth) return;
    // Inside the dynamic linker's lock, which is taken again for the segments, so that no binary
    // is loaded or unloaded between reading the segments and advising on the mappings.
    const auto release = [](dl_phdr_info*, size_t, void*) {
      const DebugViews views;
      const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
      if (pagemap < 0) return 1;  // Nothing is known to be unwritten.
      for (const Mapping& view : views.Found()) {
        if (HoldsWrittenPages(pagemap, view)) continue;
        madvise(reinterpret_cast<void*>(view.begin), view.end - view.begin, MADV_DONTNEED);
      }
      close(pagemap);
      return 1;  // Once: the first binary is as good as any.
    };
    dl_iterate_phdr(release, nullptr);
    resident_after_release = ResidentFileBytes();
  }

 private:
  static constexpr int64_t kRegrowth = int64_t{16} << 20;

  // The process's resident pages of mapped files (and of shared memory), in bytes; 0 if unknown.
  static int64_t ResidentFileBytes() {
    const std::unique_ptr<FILE, int (*)(FILE*)> statm(std::fopen("/proc/self/statm", "re"),
                                                      std::fclose);
    int64_t pages = 0;
    if (!statm || std::fscanf(statm.get(), "%*d %*d %" SCNd64, &pages) != 1) return 0;
    return pages * sysconf(_SC_PAGESIZE);
  }

  struct Mapping {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    std::pair<std::string, uint64_t> file;  // Device and inode.
    bool read_only_private = false;
  };

  // Whether a page of the mapping is the process's own, copied from the file's when it was written
  // (in a mapping that was writable once, or by a debugger): handed back, what was written would be
  // lost. A page that cannot be looked at counts as written.
  static bool HoldsWrittenPages(int pagemap, const Mapping& mapping) {
    constexpr uint64_t kPresent = uint64_t{1} << 63;
    constexpr uint64_t kSwapped = uint64_t{1} << 62;
    constexpr uint64_t kFileOrShared = uint64_t{1} << 61;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    std::array<uint64_t, 512> entries;  // One for each page, in the order of the addresses.
    for (uintptr_t at = mapping.begin; at < mapping.end;) {
      const size_t wanted = std::min<size_t>(entries.size(), (mapping.end - at) / page);
      const ssize_t got = pread(pagemap, entries.data(), wanted * sizeof(uint64_t),
                                static_cast<off_t>(at / page * sizeof(uint64_t)));
      if (got <= 0 || got % sizeof(uint64_t) != 0) return true;
      const size_t read = static_cast<size_t>(got) / sizeof(uint64_t);
      for (const uint64_t entry : std::span(entries).first(read)) {
        if ((entry & kSwapped) != 0 || ((entry & kPresent) != 0 && (entry & kFileOrShared) == 0)) {
          return true;
        }
      }
      at += read * page;
    }
    return false;
  }

  DebugViews() {
    const auto add = [](dl_phdr_info* module, size_t, void* self) {
      const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
      for (const auto& segment : std::span(module->dlpi_phdr, module->dlpi_phnum)) {
        if (segment.p_type != PT_LOAD) continue;
        const uintptr_t begin = module->dlpi_addr + segment.p_vaddr;
        static_cast<DebugViews*>(self)->segments_.emplace_back(
            begin / page * page, (begin + segment.p_memsz + page - 1) / page * page);
      }
      return 0;
    };
    dl_iterate_phdr(add, this);
    ReadMappings();
  }

  void ReadMappings() {
    const std::unique_ptr<FILE, int (*)(FILE*)> maps(std::fopen("/proc/self/maps", "re"),
                                                     std::fclose);
    if (!maps) return;
    char perms[8] = {};
    char device[16] = {};
    Mapping mapping;
    // "begin-end perms offset device inode [path]"; the path is not needed.
    while (std::fscanf(maps.get(), "%" SCNxPTR "-%" SCNxPTR " %7s %*x %15s %" SCNu64 "%*[^\n]",
                       &mapping.begin, &mapping.end, perms, device, &mapping.file.second) == 5) {
      mapping.file.first = device;
      mapping.read_only_private = std::string_view(perms) == "r--p";
      if (mapping.file.second != 0) mappings_.push_back(mapping);
    }
  }

  bool Loaded(const Mapping& mapping) const {
    return std::ranges::any_of(segments_, [&](const std::pair<uintptr_t, uintptr_t>& segment) {
      return mapping.begin < segment.second && segment.first < mapping.end;
    });
  }

  // Read-only private mappings of loaded binaries outside the segments that the dynamic linker
  // mapped: the symbolizer's views, and any other read-only view of such a file.
  std::vector<Mapping> Found() const {
    std::set<std::pair<std::string, uint64_t>> binaries;
    for (const Mapping& mapping : mappings_) {
      if (Loaded(mapping)) binaries.insert(mapping.file);
    }
    std::vector<Mapping> views;
    for (const Mapping& mapping : mappings_) {
      if (mapping.read_only_private && !Loaded(mapping) && binaries.contains(mapping.file)) {
        views.push_back(mapping);
      }
    }
    return views;
  }

  std::vector<std::pair<uintptr_t, uintptr_t>> segments_;
  std::vector<Mapping> mappings_;
};

}  // namespace

std::string Current() {
  // One at a time: threads that fail together would otherwise each read the debugging information,
  // and hand it over in a way that the thread sanitizer cannot see.
  static constinit std::mutex mutex;
  std::string buffer(kMaxBytes, '\0');
  const std::lock_guard lock(mutex);
  std::string trace(Capture(buffer, Names::kReadable));
  DebugViews::ReleaseIfGrown();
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
