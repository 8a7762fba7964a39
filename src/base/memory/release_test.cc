#include "base/memory/release.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ovra::memory {
namespace {

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

size_t ResidentBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "re");
  size_t pages = 0;
  if (statm == nullptr || std::fscanf(statm, "%*zu %zu", &pages) != 1) ADD_FAILURE();
  if (statm != nullptr) std::fclose(statm);
  return pages * kPage;
}

// Only pages that lie wholly inside go: the bytes beside them, which may be another's, stay.
TEST(ReturnPages, ClearsTheWholePagesInsideAndNothingElse) {
  char* const buffer = static_cast<char*>(std::aligned_alloc(kPage, 4 * kPage));
  std::memset(buffer, 'x', 4 * kPage);
  ReturnPages(buffer + 1, 3 * kPage);
  for (size_t at : {size_t{0}, kPage - 1, 3 * kPage, 4 * kPage - 1})
    EXPECT_EQ(buffer[at], 'x') << at;
  for (size_t at : {kPage, 2 * kPage - 1, 2 * kPage, 3 * kPage - 1}) EXPECT_EQ(buffer[at], 0) << at;
  ReturnPages(buffer + 1, kPage);  // Holds no whole page.
  EXPECT_EQ(buffer[kPage - 1], 'x');
  std::free(buffer);
}

TEST(Release, TheBuffersPagesStopBeingResidentAtOnce) {
  constexpr size_t kSize = size_t{64} << 20;
  const size_t before = ResidentBytes();
  std::string bytes(kSize, 'x');
  ASSERT_GT(ResidentBytes(), before + kSize / 2);
  Release(bytes);
  EXPECT_TRUE(bytes.empty());
  // Under the address sanitizer its shadow of the buffer, an eighth of it, stays.
  EXPECT_LT(ResidentBytes(), before + kSize / 4);

  std::string small = "short";
  Release(small);
  EXPECT_TRUE(small.empty());
}

}  // namespace
}  // namespace ovra::memory
