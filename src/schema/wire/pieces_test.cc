#include "schema/wire/pieces.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace ovra::wire {
namespace {

std::vector<std::string> Each(const Pieces& pieces) {
  std::vector<std::string> each;
  pieces.ForEach([&](std::string_view piece) { each.emplace_back(piece); });
  return each;
}

// Chunks are taken in any order and referred to in another; a piece that goes on where the last
// one ended joins it, and an empty one is no piece.
TEST(Pieces, AreTheBytesOfTheirChunksInTheOrderGiven) {
  Pieces pieces;
  const size_t second = pieces.AddChunk("efgh");
  const size_t first = pieces.AddChunk("abcd");
  pieces.Add(first, 0, 2);
  pieces.Add(first, 2, 2);
  pieces.Add(second, 1, 0);
  pieces.Add(second, 1, 3);
  pieces.Add(second, 0, 1);
  EXPECT_THAT(Each(pieces), ::testing::ElementsAre("abcd", "fgh", "e"));
  EXPECT_EQ(pieces.size(), 8u);

  using Placement = Pieces::Placement;
  const auto fields = [](const Placement& p) {
    return std::vector<size_t>{p.chunk, p.offset, p.size, p.at};
  };
  std::vector<std::vector<size_t>> by_chunk;
  for (const Placement& placed : pieces.ByChunk()) by_chunk.push_back(fields(placed));
  EXPECT_THAT(by_chunk, ::testing::ElementsAre(std::vector<size_t>{second, 1, 3, 4},
                                               std::vector<size_t>{second, 0, 1, 7},
                                               std::vector<size_t>{first, 0, 4, 0}));

  Pieces whole;
  whole.Append("<");
  whole.Append(std::move(pieces));
  whole.Append(">");
  EXPECT_EQ(whole.Join(), "<abcdfghe>");
  EXPECT_EQ(whole.size(), 10u);
  EXPECT_EQ(Pieces().Join(), "");

  whole.Release(first + 1);
  EXPECT_EQ(whole.chunk(first + 1), "");
  EXPECT_EQ(whole.chunk(second + 1), "efgh");
}

}  // namespace
}  // namespace ovra::wire
