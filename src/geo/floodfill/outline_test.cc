/*
 * Checks the pixel steps on pictures and point lists small enough to follow by hand. Pictures are
 * written as rows of characters, and Fill starts at their middle pixel. The expected lists also
 * fix the order of the points, because later steps depend on it.
 */
#include "geo/floodfill/outline.h"

#include "testing/check/check.h"

namespace ovra::floodfill {
namespace {

using ::testing::ElementsAre;

// "#" is the stand's colour, "+" the same with another alpha, and "." white.
image::Image Picture(const std::vector<std::string>& rows) {
  // The first row sets the width, so the rows must be equally long and there must be at least one.
  image::Image picture(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()),
                       {255, 255, 255, 255});
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (rows[y][x] == '#') picture.Set(x, y, {0, 90, 0, 255});
      if (rows[y][x] == '+') picture.Set(x, y, {0, 90, 0, 254});
    }
  }
  return picture;
}

// The fill starts at (3, 3) and takes (4, 3). It stops at the other alpha in (5, 3) and so never
// gets to (6, 3), which would be out of bounds. The pixel (2, 2) has the right colour but touches
// only at a corner, so it stays unfilled and counts as an edge.
TEST(Fill, SpreadsOnlySidewaysAndOnlyThroughTheSameColour) {
  ASSERT_OK_AND_ASSIGN(const auto mask, Fill(Picture({".......",  //
                                                      ".......",  //
                                                      "..#....",  //
                                                      "...##+#",  //
                                                      ".......",  //
                                                      ".......",  //
                                                      "......."})));
  EXPECT_EQ(
      mask->Edges(),
      (Pixels{{2, 2}, {3, 2}, {4, 2}, {5, 2}, {2, 3}, {5, 3}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}));
  // Ten edge pixels fall into four cells; (2, 2), (3, 2) and (2, 3) all become (3, 3).
  EXPECT_EQ(SimplifyGrid(mask->Edges()), (Pixels{{3, 3}, {5, 3}, {3, 5}, {5, 5}}));
}

TEST(Fill, FailsAtTheSecondRowOrColumnFromAnyBorder) {
  // In a picture of 5 by 5 the centre alone is far enough from the border, so one more pixel on
  // any side of it must fail.
  for (const Pixel second : {Pixel{1, 2}, {3, 2}, {2, 1}, {2, 3}}) {
    std::vector<std::string> rows(5, ".....");
    rows[2][2] = '#';
    EXPECT_OK(Fill(Picture(rows)));
    rows[second.y][second.x] = '#';
    EXPECT_THAT(Fill(Picture(rows)), FailsWith("out of bounds"));
  }
  EXPECT_THAT(Fill(Picture({"#"})), FailsWith("out of bounds"));
}

// From (3, 1) the side (3, 3) is chosen although the corner (5, 3) comes earlier in the input.
// From (3, 3) three sides are free and the earliest, (5, 3), wins. The point (9, 1) is two cells
// away from (5, 3), so it forms a loop of its own.
TEST(TraceEdges, PrefersSidesToCornersAndStopsAtAGap) {
  const Pixels cells = {{9, 1}, {5, 3}, {3, 1}, {1, 3}, {1, 1}, {3, 5}, {3, 3}};
  EXPECT_THAT(TraceEdges(cells),
              ElementsAre(Pixels{{1, 1}, {3, 1}, {3, 3}, {5, 3}, {3, 5}, {1, 3}}, Pixels{{9, 1}}));
}

TEST(DrawLinesBetweenPoints, JoinsConsecutivePointsOnly) {
  const image::Image drawn = DrawLinesBetweenPoints({{0, 0}, {3, 1}, {3, 4}});
  std::string text;
  for (const image::Rgba& pixel : drawn.pixels()) text += pixel.r == 0 ? '#' : '.';
  // Read it as four rows of four: "##..", "..##", "...#", "...#". Nothing leads back from the last
  // point to the first.
  EXPECT_EQ(text, "##....##...#...#");
}

}  // namespace
}  // namespace ovra::floodfill
