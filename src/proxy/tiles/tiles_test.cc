#include "proxy/tiles/tiles.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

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
}

// How many tiles of `level` touch `extent`, and how many of them `tiles` holds.
using Covered = std::pair<int64_t, int64_t>;
Covered Coverage(const std::vector<Tile>& tiles, const Extent& extent, int64_t level) {
  const auto& schema = tiling::ReadMapServerInfoForWKID(25833);
  const double size = static_cast<double>(schema.GetPixels()) * schema.GetResolution(level);
  const auto span = [&](double from, double to) {
    return static_cast<int64_t>(std::ceil(to / size) - std::ceil(from / size)) + 1;
  };
  const geometry::Point origin = schema.GetOrigin();
  const int64_t touching = span(extent.Xmin - origin.x, extent.Xmax - origin.x) *
                           span(origin.y - extent.Ymax, origin.y - extent.Ymin);
  return {touching, std::ranges::count(tiles, level, &Tile::Z)};
}

// Only the first 1000 candidates of a level are listed. A level that has more is no place to begin
// at, whatever the limit, or only a strip along the area's west edge would be fetched.
TEST(GetTiles, BeginsNoFinerThanTheCandidatesItCounts) {
  const Extent county{.Xmax = 300000, .Xmin = 250000, .Ymax = 6750000, .Ymin = 6700000};
  for (const int64_t limit : {1000, 5000, 100000}) {
    const std::vector<Tile> tiles = RasterTiles(county, limit);
    // Level 11, of 19 by 19 tiles, is the finest with no more than 1000, so the whole county is
    // there a level up among the ancestors.
    EXPECT_EQ(Coverage(tiles, county, 10), Covered(100, 100)) << limit;
  }
  EXPECT_LT(RasterTiles(county, 999).back().Z, 13);

  // A corridor one tile high and 1500 long at level 14 begins a level up too.
  const Extent road{.Xmax = 750000, .Xmin = 250000, .Ymax = 6700100, .Ymin = 6700000};
  const std::vector<Tile> along = RasterTiles(road, 5000);
  EXPECT_EQ(Coverage(along, road, 12).first, Coverage(along, road, 12).second);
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
