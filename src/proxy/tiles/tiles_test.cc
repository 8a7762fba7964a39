#include "proxy/tiles/tiles.h"

#include <gmock/gmock.h>

#include <cmath>
#include <map>

#include "geo/tiling/map_server_info.h"

namespace ovra::tiles {
namespace {

using geometry::Extent;
using Counts = std::map<int64_t, int>;

const Extent kSquareKilometre{.Xmax = 251000, .Xmin = 250000, .Ymax = 6701000, .Ymin = 6700000};

std::vector<Tile> RasterTiles(const Extent& extent, int64_t limit, int64_t max_level = 16) {
  return GetTiles(extent, tiling::ReadMapServerInfoForWKID(25833), limit, 14, max_level);
}

// How many tiles each level from 13 up has.
Counts FineLevels(const std::vector<Tile>& tiles) {
  Counts counts;
  for (const Tile& tile : tiles) {
    if (tile.Z >= 13) ++counts[tile.Z];
  }
  return counts;
}

TEST(GetTiles, ListsEveryLevelInOrder) {
  const std::vector<Tile> tiles = RasterTiles(kSquareKilometre, 1000);
  ASSERT_EQ(tiles.size(), 250);
  EXPECT_EQ(FineLevels(tiles), (Counts{{13, 4}, {14, 16}, {15, 49}, {16, 169}}));
  const auto position = [&](size_t i) {
    return Sprintf("%d/%d/%d", tiles[i].Z, tiles[i].Y, tiles[i].X);
  };
  EXPECT_EQ(position(0), "1/0/0");
  EXPECT_EQ(position(16), "14/6924/8120");
  EXPECT_EQ(position(17), "14/6924/8121");
  EXPECT_EQ(position(31), "14/6927/8123");
  EXPECT_EQ(tiles[15].Scale, 2 * tiles[16].Scale);
}

TEST(GetTiles, KeepsToItsLimits) {
  EXPECT_EQ(FineLevels(RasterTiles(kSquareKilometre, 100)),
            (Counts{{13, 4}, {14, 16}, {15, 49}, {16, 36}}));
  EXPECT_EQ(FineLevels(RasterTiles(kSquareKilometre, 100, 14)), (Counts{{13, 4}, {14, 1}}));
  // Level 14 has too many, so it begins at 13 and passes the limit with the third tile's children.
  EXPECT_EQ(FineLevels(RasterTiles(kSquareKilometre, 10)), (Counts{{13, 3}, {14, 8}}));
  EXPECT_TRUE(RasterTiles(kSquareKilometre, 0).empty());

  // No more than 1000 candidates are counted, so they are within this limit.
  const Extent county{.Xmax = 300000, .Xmin = 250000, .Ymax = 6750000, .Ymin = 6700000};
  EXPECT_EQ(RasterTiles(county, 1000).back().Z, 15);
  EXPECT_LT(RasterTiles(county, 999).back().Z, 13);
}

TEST(GetTiles, FindsNothingForAnExtentThatIsNone) {
  for (const double edge : {std::nan(""), HUGE_VAL, 1e300, 240000.0}) {
    Extent extent = kSquareKilometre;
    extent.Xmax = edge;
    EXPECT_TRUE(RasterTiles(extent, 100).empty()) << edge;
  }
}

}  // namespace
}  // namespace ovra::tiles
