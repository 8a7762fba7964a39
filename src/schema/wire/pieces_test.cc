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

  Pieces whole;
  whole.Append("<");
  whole.Append(std::move(pieces));
  whole.Append(">");
  EXPECT_EQ(whole.Join(), "<abcdfghe>");
  EXPECT_EQ(whole.size(), 10u);
  EXPECT_EQ(Pieces().Join(), "");
}

}  // namespace
}  // namespace ovra::wire
