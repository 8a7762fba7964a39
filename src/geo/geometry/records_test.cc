/*
 * Checks the JSON and text forms of the records, the rings made from extents, and the projection
 * between EPSG:4326 and EPSG:25833. Expected texts are compared literally, so the order of members
 * and the omitted ones are part of the check. Log captures confirm that bad input is reported
 * while the call still returns.
 */
#include "geo/geometry/records.h"

#include "base/value/json.h"
#include "geo/geometry/transform.h"
#include "geo/reproj/reproj.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::geometry {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

TEST(Records, JsonLeavesOutOnlyWhatIsOptional) {
  EXPECT_EQ(ToJson(AnyGeometry{.Y = 5}).value(), R"({"y":5,"spatialReference":{"wkid":0}})");
  // An Area of 0 is written because the optional holds a value, while the plain X of 0 above is
  // left out.
  EXPECT_EQ(ToJson(PolygonGeometry{.SpatialReference = {1, 2}, .Area = 0}).value(),
            R"({"rings":null,"spatialReference":{"wkid":1,"latestWkid":2},"_area":0})");
  // The lone [4] survives the round trip: neither reading nor writing filters short positions.
  const std::string line = R"({"paths":[[[1,2,3],[4]]],"spatialReference":{"wkid":1}})";
  EXPECT_EQ(ToJson(ParseJson<PolylineGeometry>(line).value()).value(), line);
}

TEST(Records, TextFormsRoundHalvesAwayFromZero) {
  // -2.125 is exact in binary, so it is a true tie and shows the rounding direction: -2.13, not
  // -2.12.
  const PointGeometry point{.X = 10.25, .Y = -2.125, .SpatialReference = {.Wkid = 25833}};
  EXPECT_EQ(point.String(2), R"({"x":10.25,"y":-2.13,"spatialReference":{"wkid":25833}})");
  EXPECT_THAT(point.String(1), StartsWith(R"({"x":10.3,)"));
  // The height 9 and the incomplete {7} both disappear.
  EXPECT_EQ((PolygonGeometry{.Rings = {{{1.26, 2, 9}, {7}, {3, 4}}}}.String(1)),
            "[[[1.3,2],[3,4]]]");

  fixture::LogCapture log;
  EXPECT_EQ(PointGeometry{.X = NAN}.String(), "");
  EXPECT_EQ((PolygonGeometry{.Rings = {{{NAN, 1}}}}.String()), "");
  EXPECT_THAT(log.Lines(), ElementsAre(StartsWith("ERROR Unable to marshal {NaN"),
                                       StartsWith("ERROR Unable to marshal")));
}

TEST(Records, AMarginShrinksAnExtentAndABufferGrowsIt) {
  const Extent extent{.Xmax = 10, .Xmin = 0, .Ymax = 20, .Ymin = 0, .SpatialReference = {7}};
  EXPECT_EQ(ExtentRings(extent, 1), (PointLists{{{1, 1}, {1, 19}, {9, 19}, {9, 1}, {1, 1}}}));
  EXPECT_EQ(NewPolygonFromExtent(extent, 1),
            (PolygonGeometry{.Rings = {{{-1, -1}, {-1, 21}, {11, 21}, {11, -1}, {-1, -1}}},
                             .SpatialReference = {7}}));
}

TEST(Records, ReversesOnlyARingThatExists) {
  fixture::LogCapture log;
  PolygonGeometry polygon{.Rings = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}};
  // Index 1 is the last valid one, 2 equals the size and -1 lies below zero.
  for (int index : {1, 2, -1}) PolygonReversePathAtIndex(polygon, index);
  EXPECT_EQ(polygon.Rings, (PointLists{{{1, 2}, {3, 4}}, {{7, 8}, {5, 6}}}));
  EXPECT_THAT(log.Lines(), ElementsAre("ERROR Unable to reverse path at index 2 (>= 2)",
                                       "ERROR Unable to reverse path at index -1 (>= 2)"));
}

TEST(Transform, ProjectsRecordsAndLeavesOutBadPoints) {
  fixture::LogCapture log;
  // 15° E is the central meridian of UTM zone 33, so the easting is exactly the false easting of
  // 500000.
  PolygonGeometry polygon{.Rings = {{{15, 60, 123}, {15}}, {{}}}, .SpatialReference = {4326, 4326}};
  PolygonFrom4326To25833(polygon, 1);
  EXPECT_EQ(polygon, (PolygonGeometry{.Rings = {{{500000, 6651411.2}}, {}},
                                      .SpatialReference = {25833, 4326}}));

  polygon.Rings[0].push_back({600000});
  // Rounding to 0.1 m moved the northing by less than a millionth of a degree, so five decimals
  // give 60 back.
  EXPECT_EQ(PolygonFrom25833To4326(polygon, 5), (PointLists{{{15, 60}}, {}}));
  EXPECT_THAT(log.Lines(),
              ElementsAre("ERROR Invalid part of path [15]", "ERROR Invalid part of path []",
                          "ERROR Invalid point in ring [600000]"));
}

TEST(Transform, AnExtentHoldsItsProjectedEdges) {
  using reproj::Project4326To25833;
  // West of 15° E each edge comes from a different corner: eastings approach 500000 as the
  // latitude rises, and a parallel bends further north the further it is from that meridian.
  EXPECT_EQ(ExtentFrom4326To25833({.Xmax = 11, .Xmin = 10, .Ymax = 61, .Ymin = 60}),
            (Extent{.Xmax = Project4326To25833(11, 61).x,
                    .Xmin = Project4326To25833(10, 60).x,
                    .Ymax = Project4326To25833(10, 61).y,
                    .Ymin = Project4326To25833(11, 60).y,
                    .SpatialReference = {25833}}));
  // The lower edge of a view across 15° E lies furthest south on that meridian.
  const Extent across = ExtentFrom4326To25833({.Xmax = 16, .Xmin = 14, .Ymax = 61, .Ymin = 60});
  EXPECT_EQ(across.Ymin, Project4326To25833(15, 60).y);
  // The corners alone would place the lower edge some 421 m too far north.
  EXPECT_NEAR(Project4326To25833(14, 60).y - across.Ymin, 421, 1);
  EXPECT_EQ(across.Ymax, Project4326To25833(16, 61).y);
}

}  // namespace
}  // namespace ovra::geometry
