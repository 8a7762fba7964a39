#include "base/stacktrace/stacktrace.h"

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "testing/check/check.h"

namespace ovra::stacktrace {
namespace {

using ::testing::HasSubstr;

// The mappings of this program's file beyond the part that the dynamic linker loaded: the
// symbolizer's views.
struct Views {
  int count = 0;
  int64_t resident_bytes = 0;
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

Views ViewsOfThisProgram() {
  const uint64_t loaded_end = LoadedEnd();
  const std::string program = std::filesystem::read_symlink("/proc/self/exe");

  Views views;
  std::ifstream smaps("/proc/self/smaps");
  bool in_view = false;
  for (std::string line; std::getline(smaps, line);) {
    char path[4096] = {};
    uint64_t offset = 0;
    const int fields =
        std::sscanf(line.c_str(), "%*x-%*x %*s %" SCNx64 " %*s %*u %4095s", &offset, path);
    if (fields > 0) {  // A mapping begins.
      in_view = fields == 2 && path == program && offset >= loaded_end;
      views.count += in_view ? 1 : 0;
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

TEST(StacktraceTest, TheDebuggingInformationIsNotKeptResidentAfterATrace) {
  TraceFromHere();
  const Views views = ViewsOfThisProgram();
  EXPECT_GT(views.count, 0);
  EXPECT_EQ(views.resident_bytes, 0);
}

// A private view of the program's file that was written before it was made read-only looks like
// the symbolizer's views, but its written page is not the file's and must stay.
TEST(StacktraceTest, AWrittenPageInAReadOnlyViewOfABinarySurvivesATrace) {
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

  // Clean views of the rest, read through, until the resident file pages have grown enough for
  // the next trace to release views again.
  const size_t size = written_at - clean_at;
  std::vector<const char*> clean;
  for (size_t resident = 0; resident < (size_t{24} << 20); resident += size) {
    auto* const view = static_cast<const char*>(
        mmap(nullptr, size, PROT_READ, MAP_PRIVATE, program, static_cast<off_t>(clean_at)));
    ASSERT_NE(view, MAP_FAILED);
    clean.push_back(view);
    int64_t sum = 0;
    for (size_t at = 0; at < size; at += page) sum += view[at];
    asm volatile("" : : "r"(sum));
  }
  close(program);
  ASSERT_GT(ResidentAt(clean.front()), 0);

  TraceFromHere();
  EXPECT_EQ(ResidentAt(clean.front()), 0) << "no release followed the growth";
  EXPECT_EQ(written[0], static_cast<char>(before + 1));
  munmap(written, page);
  for (const char* view : clean) munmap(const_cast<char*>(view), size);
}

}  // namespace
}  // namespace ovra::stacktrace
