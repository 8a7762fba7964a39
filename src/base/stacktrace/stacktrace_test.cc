#include "base/stacktrace/stacktrace.h"

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/stacktrace/files.h"
#include "base/stacktrace/views.h"
#include "testing/check/check.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#include <sanitizer/allocator_interface.h>
#define OVRA_ALLOCATION_HOOKS 1
#endif
#endif

namespace ovra::stacktrace {
namespace {

using ::testing::HasSubstr;

// The mappings of this program's file beyond the part that the dynamic linker loaded: the
// symbolizer's views.
struct Views {
  int count = 0;
  int64_t resident_bytes = 0;
  std::vector<const char*> begins;
};

// Where the part of this program's file that the dynamic linker loaded ends.
uint64_t LoadedEnd() {
  uint64_t loaded_end = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* module, size_t, void* end) {
        for (const auto& segment : std::span(module->dlpi_phdr, module->dlpi_phnum)) {
          if (segment.p_type != PT_LOAD) continue;
          auto& furthest = *static_cast<uint64_t*>(end);
          furthest = std::max<uint64_t>(furthest, segment.p_offset + segment.p_filesz);
        }
        return 1;  // The program comes first.
      },
      &loaded_end);
  return loaded_end;
}

// Leaves out the mappings that begin at `others`.
Views ViewsOfThisProgram(std::span<const char* const> others = {}) {
  const uint64_t loaded_end = LoadedEnd();
  const std::string program = std::filesystem::read_symlink("/proc/self/exe");

  Views views;
  std::ifstream smaps("/proc/self/smaps");
  bool in_view = false;
  for (std::string line; std::getline(smaps, line);) {
    char path[4096] = {};
    uintptr_t begin = 0;
    uint64_t offset = 0;
    const int fields = std::sscanf(line.c_str(), "%" SCNxPTR "-%*x %*s %" SCNx64 " %*s %*u %4095s",
                                   &begin, &offset, path);
    if (fields > 0) {  // A mapping begins.
      in_view = fields == 3 && path == program && offset >= loaded_end &&
                std::ranges::find(others, reinterpret_cast<const char*>(begin)) == others.end();
      views.count += in_view ? 1 : 0;
      if (in_view) views.begins.push_back(reinterpret_cast<const char*>(begin));
    } else if (in_view && line.starts_with("Rss:")) {
      views.resident_bytes += 1024 * std::atoll(line.c_str() + 4);
    }
  }
  return views;
}

// The resident bytes of the mapping that begins at `begin`.
int64_t ResidentAt(const void* begin) {
  std::ifstream smaps("/proc/self/smaps");
  bool in_mapping = false;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t start = 0;
    uintptr_t end = 0;
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &start, &end) == 2) {
      in_mapping = start == reinterpret_cast<uintptr_t>(begin);
    } else if (in_mapping && line.starts_with("Rss:")) {
      return 1024 * std::atoll(line.c_str() + 4);
    }
  }
  return -1;
}

// Views of `size` bytes of the program from `offset`, some 24 MB of them, each read through as
// another part of the process might have read its own. Empty if one could not be made.
std::vector<const char*> ReadThroughViews(int program, size_t offset, size_t size) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<const char*> views;
  for (size_t resident = 0; resident < (size_t{24} << 20); resident += size) {
    auto* const view = static_cast<const char*>(
        mmap(nullptr, size, PROT_READ, MAP_PRIVATE, program, static_cast<off_t>(offset)));
    if (view == MAP_FAILED) {
      ADD_FAILURE() << "mmap failed";
      for (const char* made : views) munmap(const_cast<char*>(made), size);
      return {};
    }
    views.push_back(view);
    int64_t sum = 0;
    for (size_t at = 0; at < size; at += page) sum += view[at];
    asm volatile("" : : "r"(sum));
  }
  return views;
}

constexpr int kTracedLine = __LINE__ + 2;
[[gnu::noinline]] std::string TraceFromHere() {
  std::string trace = Current();
  asm volatile("");  // Keeps the call from becoming a jump, which would drop this frame.
  return trace;
}

TEST(StacktraceTest, LaterTracesStillNameTheirFunctionAndLine) {
  for (int trace = 0; trace < 3; ++trace) {
    const std::string text = TraceFromHere();
    EXPECT_THAT(text, HasSubstr("TraceFromHere"));
    EXPECT_THAT(text, HasSubstr("stacktrace_test.cc:" + std::to_string(kTracedLine) + "\n"));
  }
}

TEST(StacktraceTest, OfTheSystemsDebuggingFilesOnlyTheOwnBinarysIsOpened) {
  const uint8_t own[] = {0xab, 0x0c, 0xde};
  const struct {
    const char* path;
    bool opened;
  } cases[] = {
      {"/proc/self/exe", true},
      {"/lib/x86_64-linux-gnu/libc.so.6", true},
      {"/usr/lib/debugging/libc.so.6", true},
      {"/usr/lib/debug/.build-id/ab/0cde.debug", true},
      {"/usr/lib/debug/.build-id/ab/0cdf.debug", false},
      {"/usr/lib/debug/.build-id/ab/0cde.debugx", false},
      {"/usr/lib/debug/.build-id/ab/0cdede.debug", false},
      {"/usr/lib/debug/.build-id/ab/0c.debug", false},
      {"/usr/lib/debug/.build-id/ab0cde.debug", false},
      {"/usr/lib/debug/.build-id/AB/0CDE.debug", false},
      {"/usr/lib/debug/.build-id/ab/0cde.debug/../x", false},
      {"/usr/lib/debug/lib/x86_64-linux-gnu/libc.so.6.debug", false},
      {"/usr/lib/debug/.dwz/x86_64-linux-gnu/libc6.debug", false},
  };
  for (const auto& c : cases) EXPECT_EQ(internal::MayOpen(c.path, own), c.opened) << c.path;
  EXPECT_FALSE(internal::MayOpen("/usr/lib/debug/.build-id/ab/.debug", std::span(own, 1)));
  EXPECT_FALSE(internal::MayOpen("/usr/lib/debug/.build-id/ab/0cde.debug", {}));
  EXPECT_TRUE(internal::MayOpen("/proc/self/exe", {}));
}

// The build ID is the one the linker wrote into this program's file.
TEST(StacktraceTest, TheOwnBuildIdIsTheOneInTheProgramsFile) {
  const std::span<const uint8_t> id = internal::OwnBuildId();
  ASSERT_GE(id.size(), 16u);
  std::ifstream file("/proc/self/exe", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  const std::string_view wanted(reinterpret_cast<const char*>(id.data()), id.size());
  // The whole note, so that another of the linker's notes (the ABI tag's 16 bytes, say) fails.
  const ElfW(Nhdr) header{
      .n_namesz = 4, .n_descsz = static_cast<ElfW(Word)>(id.size()), .n_type = NT_GNU_BUILD_ID};
  const std::string note = std::string(reinterpret_cast<const char*>(&header), sizeof header) +
                           std::string("GNU", 4) + std::string(wanted);
  EXPECT_NE(bytes.find(note), std::string::npos);
}

// Later traces read part of it again (here each view's first page is read as well), and let go
// of that as the first trace does.
TEST(StacktraceTest, TheDebuggingInformationIsNotKeptResidentAfterATrace) {
  for (int trace = 0; trace < 3; ++trace) {
    TraceFromHere();
    const Views views = ViewsOfThisProgram();
    EXPECT_GT(views.count, 0) << trace;
    EXPECT_EQ(views.resident_bytes, 0) << trace;
    for (const char* view : views.begins) {
      const char first = *view;
      asm volatile("" : : "r"(first));
    }
  }
}

// Views of the program's file that the symbolizer did not make look like its views, but are not its
// own: one was written before it was made read-only, and its written page is not the file's; and
// whoever made them may unmap them at any moment, after which something else may be mapped there.
// They are left as they are.
TEST(StacktraceTest, OnlyTheSymbolizersOwnViewsAreHandedBack) {
  TraceFromHere();
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const int program = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(program, 0);
  struct stat file{};
  ASSERT_EQ(fstat(program, &file), 0);
  const size_t clean_at = (LoadedEnd() + page - 1) / page * page;
  const size_t written_at = (static_cast<size_t>(file.st_size) - 1) / page * page;
  ASSERT_GT(written_at, clean_at) << "no debugging information beyond the loaded part";

  auto* const written = static_cast<char*>(mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE,
                                                program, static_cast<off_t>(written_at)));
  ASSERT_NE(written, MAP_FAILED);
  const char before = written[0];
  written[0] = static_cast<char>(before + 1);
  ASSERT_EQ(mprotect(written, page, PROT_READ), 0);

  // Clean views of the rest, some 24 MB, read through.
  const size_t size = written_at - clean_at;
  const std::vector<const char*> clean = ReadThroughViews(program, clean_at, size);
  close(program);
  ASSERT_FALSE(clean.empty());
  ASSERT_GT(ResidentAt(clean.front()), 0);

  TraceFromHere();
  std::vector<const char*> others = clean;
  others.push_back(written);
  EXPECT_EQ(ViewsOfThisProgram(others).resident_bytes, 0) << "the trace handed nothing back";
  EXPECT_GT(ResidentAt(clean.front()), 0);
  EXPECT_EQ(written[0], static_cast<char>(before + 1));
  munmap(written, page);
  for (const char* view : clean) munmap(const_cast<char*>(view), size);
}

// Views come and go on other threads while traces hand views back: each shows the file's bytes, a
// view released is unmapped (also one of more than the slots hold), and the memory mapped next at
// its address keeps what is written there.
TEST(StacktraceTest, ViewsMadeAndReleasedDuringTracesAreSafe) {
  TraceFromHere();
  const int before = ViewsOfThisProgram().count;
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const int program = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(program, 0);
  // In the part that the dynamic linker did not load, where views of the program are counted.
  const off_t offset = static_cast<off_t>((LoadedEnd() + page - 1) / page * page + 123);
  const size_t size = 5 * page;
  std::string expected(size, '\0');
  ASSERT_EQ(pread(program, expected.data(), size, offset), static_cast<ssize_t>(size));
  const auto no_error = [](void*, const char* message, int) { ADD_FAILURE() << message; };

  std::atomic<bool> stop = false;
  std::atomic<int> wrong_views = 0;
  std::atomic<int> lost_writes = 0;
  const auto come_and_go = [&] {
    for (int round = 0; !stop; ++round) {
      // Every other time more views at once than there are slots.
      std::vector<backtrace_view> views(round % 2 == 0 ? 1100 : 1);
      for (backtrace_view& view : views) {
        if (backtrace_get_view(nullptr, program, offset, size, no_error, nullptr, &view) == 0) {
          return;
        }
      }
      for (backtrace_view& view : views) {
        wrong_views += std::memcmp(view.data, expected.data(), size) != 0 ? 1 : 0;
        backtrace_release_view(nullptr, &view, no_error, nullptr);
      }
      // Most likely where the last view was.
      void* const next = mmap(nullptr, views.back().len, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (next == MAP_FAILED) return;
      std::memset(next, 0x5a, views.back().len);
      std::this_thread::yield();
      const auto* const bytes = static_cast<const unsigned char*>(next);
      lost_writes += std::any_of(bytes, bytes + views.back().len, [](auto b) { return b != 0x5a; });
      munmap(next, views.back().len);
    }
  };
  {
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 3; ++thread) threads.emplace_back(come_and_go);
    for (int trace = 0; trace < 100; ++trace) TraceFromHere();
    stop = true;
  }
  EXPECT_EQ(wrong_views, 0);
  EXPECT_EQ(lost_writes, 0);
  EXPECT_EQ(ViewsOfThisProgram().count, before) << "a released view is still mapped";

  // The slots are free again: a view made now is handed back.
  backtrace_view later{};
  ASSERT_EQ(backtrace_get_view(nullptr, program, offset, size, no_error, nullptr, &later), 1);
  close(program);
  EXPECT_EQ(std::memcmp(later.data, expected.data(), size), 0);
  ASSERT_GT(ResidentAt(later.base), 0);
  TraceFromHere();
  EXPECT_EQ(ResidentAt(later.base), 0);
  backtrace_release_view(nullptr, &later, no_error, nullptr);
}

#if defined(OVRA_ALLOCATION_HOOKS)
// Stands in for a heap profiler that unwinds the stack of each allocation, which needs the dynamic
// linker's lock: while the watched thread allocates, another thread asks the linker about the
// loaded binaries. If the watched thread holds the linker's lock, the question waits, and under
// the profiler the process would hang.
namespace linker_lock {

std::atomic<uint64_t> asked = 0;
std::atomic<uint64_t> answered = 0;
std::atomic<bool> waited_in_vain = false;
thread_local bool watched = false;

void OnAllocation(const volatile void*, size_t) {
  if (!watched) return;
  const uint64_t question = ++asked;
  // Only a hang is to be told, not a thread that a busy machine runs late.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (answered.load() < question) {
    if (std::chrono::steady_clock::now() > give_up) {
      waited_in_vain = true;
      watched = false;  // Once is enough to tell.
      return;
    }
    std::this_thread::yield();
  }
}

void OnFree(const volatile void*) {}

}  // namespace linker_lock

TEST(StacktraceTest, ATraceAllocatesNothingWhileItHoldsTheDynamicLinkersLock) {
  ASSERT_NE(
      __sanitizer_install_malloc_and_free_hooks(linker_lock::OnAllocation, linker_lock::OnFree), 0);
  // Another's views of the program, some 24 MB, read through, beside those that the trace hands
  // back.
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const int program = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(program, 0);
  struct stat file{};
  ASSERT_EQ(fstat(program, &file), 0);
  const size_t size = static_cast<size_t>(file.st_size) / page * page;
  const std::vector<const char*> views = ReadThroughViews(program, 0, size);
  close(program);
  ASSERT_FALSE(views.empty());

  std::jthread asker([](std::stop_token stop) {
    while (!stop.stop_requested()) {
      const uint64_t question = linker_lock::asked.load();
      if (question == linker_lock::answered.load()) {
        std::this_thread::yield();
        continue;
      }
      dl_iterate_phdr([](dl_phdr_info*, size_t, void*) { return 1; }, nullptr);
      linker_lock::answered = question;
    }
  });
  linker_lock::watched = true;
  const std::string text = TraceFromHere();
  linker_lock::watched = false;
  asker.request_stop();
  asker.join();
  for (const char* view : views) munmap(const_cast<char*>(view), size);

  EXPECT_THAT(text, HasSubstr("TraceFromHere"));
  EXPECT_GT(linker_lock::asked.load(), 0u);
  EXPECT_FALSE(linker_lock::waited_in_vain);
}
#endif

}  // namespace
}  // namespace ovra::stacktrace
