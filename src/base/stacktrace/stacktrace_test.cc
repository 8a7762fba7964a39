#include "base/stacktrace/stacktrace.h"

#include <link.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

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

Views ViewsOfThisProgram() {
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

}  // namespace
}  // namespace ovra::stacktrace
