#include "zedavudav/tables/chunk_reserve.h"

#include <gtest/gtest.h>

#include <limits>

namespace ovra::tables {
namespace {

// The first rows say how large the rest will be, but they may lie: a few huge shapes first would
// otherwise ask for many gigabytes at once, or for a size that has wrapped.
TEST(ChunkBytesToReserve, GrowsFromTheFirstRowsButNeverPastAReply) {
  constexpr size_t kMib = size_t{1} << 20;
  struct Case {
    size_t first_bytes;
    size_t rows;
    size_t reserved;
  };
  const Case cases[] = {
      {3'200, 1'000, 112'500},
      {3'200, 33, 3'708},
      {3'200, kRowsToEstimateAChunk, 3'200},
      {0, 1'000, 0},
      {64 * kMib, 1'000, wire::kMaxEncodedBytes},
      {std::numeric_limits<size_t>::max(), 1'000, wire::kMaxEncodedBytes},
      {32, std::numeric_limits<size_t>::max(), wire::kMaxEncodedBytes},
  };
  for (const auto& [first_bytes, rows, reserved] : cases) {
    EXPECT_EQ(ChunkBytesToReserve(first_bytes, rows), reserved) << first_bytes << " " << rows;
  }
}

}  // namespace
}  // namespace ovra::tables
