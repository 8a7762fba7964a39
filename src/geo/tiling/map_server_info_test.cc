/*
 * Checks the built-in schemes from the outside: the levels they produce, the lookups between level
 * and scale, and the extent of a tile computed through the TilingSchema interface. Expected values
 * are written out as published or derived by hand, so a change to a scheme's constants or to the
 * rounding shows up here.
 */
#include "geo/tiling/map_server_info.h"

#include <gmock/gmock.h>

#include "base/value/json.h"
#include "testing/check/log_capture.h"

namespace ovra::tiling {
namespace {

TEST(MapServerInfo, BuiltInSchemesHaveThePublishedLevels) {
  // 25832 has no scheme of its own and shows the fallback to the UTM raster scheme.
  const MapServerInfo raster = ReadMapServerInfoForWKID(25832);
  const MapServerInfo vector = ReadMapServerInfoForWKID(3857, /*vector_tiles=*/true);
  const MapServerInfo mercator = ReadMapServerInfoForWKID(3857);
  EXPECT_EQ(ToJson(raster.TileInfo.Lods.back()).value(),
            R"({"level":17,"resolution":0.16536491406316148,"scale":625})");
  EXPECT_EQ(ToJson(vector.TileInfo.Lods.back()).value(),
            R"({"level":21,"resolution":0.005167653564473796,"scale":19.53125})");
  EXPECT_EQ(vector.GetPixels(), 512);
  EXPECT_NEAR(mercator.GetResolution(22), 0.0373227677173712, 1e-16);
  for (const auto& [level, scale] : {std::pair{0, 591657527.591555},
                                     {1, 295828763.795777},
                                     {8, 2311162.217155},
                                     {22, 141.062147}}) {
    // Compared exactly, because clients see the rounded decimals: level 8 is 591657527.5915547 /
    // 256 = 2311162.2171545, rounded to 2311162.217155.
    EXPECT_EQ(mercator.GetScale(level), scale);
  }
}

TEST(MapServerInfo, ConvertsBetweenLevelsAndScales) {
  const MapServerInfo info = ReadMapServerInfoForWKID(25833);
  EXPECT_EQ(info.LevelForScale(100000), 10);
  EXPECT_EQ(info.LevelForScale(80000), 10);
  // 500 is below the finest scale, 625, so no level qualifies.
  EXPECT_EQ(info.LevelForScale(500), 0);
  EXPECT_EQ(info.ScaleForLevel(10, true), 80000);
  EXPECT_EQ(info.ScaleForLevel(19), 156.25);
  EXPECT_EQ(info.ScaleForLevel(-1), 625);
  EXPECT_EQ(info.ScaleForLevel(30, true), 81920000);

  // Must exist before the two calls whose messages it collects.
  fixture::LogCapture log;
  EXPECT_EQ(info.GetScale(-1), -1);
  EXPECT_EQ(info.GetResolution(18), 0);
  EXPECT_EQ(log.Text(),
            "ERROR Scale missing for level -1 (Layers)\n"
            "WARN Tileinfo lods for Layers does not contain level 18\n");
}

TEST(MapServerInfo, RowsCountSouthwardsFromTheOrigin) {
  // Level 2 divides the resolution by 4, so a tile measures 1387181.44 m; column 2, row 1 starts
  // at x = 274362.88 and y = 7658802.56.
  const double size = 256 * 21674.7100160867 / 4;
  const geometry::Extent tile = GetExtent(ReadMapServerInfoForWKID(25833), 2, 1, 2);
  EXPECT_DOUBLE_EQ(tile.Xmin, -2500000 + 2 * size);
  EXPECT_DOUBLE_EQ(tile.Xmax, -2500000 + 3 * size);
  EXPECT_DOUBLE_EQ(tile.Ymax, 9045984 - size);
  EXPECT_DOUBLE_EQ(tile.Ymin, 9045984 - 2 * size);
}

}  // namespace
}  // namespace ovra::tiling
