/*
 * Checks winding, holes, and the exact and the coarse extent tests on a square of 10 by 10 with a
 * smaller square hole. Some lists contain positions with fewer than two numbers, to show that
 * these are dropped before points are counted or joined. The captured log shows when a ring had to
 * be closed.
 */
#include "geo/geometry/containment.h"

#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::geometry {
namespace {

// Goes up first and so runs clockwise, as an outer ring does; kHole goes right first and runs the
// other way.
const PointList kOutline = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
const PointList kHole = {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}};

// Takes west, south, east, north, unlike the order of the fields in Extent.
Extent Box(double west, double south, double east, double north) {
  return {.Xmax = east, .Xmin = west, .Ymax = north, .Ymin = south};
}

TEST(Containment, OrientationClosesAnOpenRingWithAWarning) {
  fixture::LogCapture log;
  EXPECT_TRUE(IsPathCounterClockWise(kHole));
  EXPECT_FALSE(IsPathCounterClockWise(kOutline));
  // Two usable points are left, too few for a ring, so the answer comes before the check for
  // closing and nothing is logged.
  EXPECT_FALSE(IsPathCounterClockWise({{0, 0}, {1}, {}, {1, 1}}));
  EXPECT_EQ(log.Text(), "");
  // The three given edges add up to 0. Only the added edge from (10, 10) to (0, 10) contributes,
  // -10 * 20 = -200, and makes the ring counter-clockwise.
  EXPECT_TRUE(IsPathCounterClockWise({{0, 10}, {0, 0}, {10, 0}, {10, 10}}));
  EXPECT_EQ(log.Text(), "WARN Ring is not closed, adding first point as last point\n");
}

TEST(Containment, AHoleExcludesWhateverTheOrderOfTheRings) {
  for (const PointLists& rings : {PointLists{kOutline, kHole}, PointLists{kHole, kOutline}}) {
    const PolygonGeometry polygon{.Rings = rings};
    EXPECT_FALSE(PolygonContainsPoint(polygon, {.X = 5, .Y = 5}));
    EXPECT_TRUE(PolygonContainsPoint(polygon, {.X = 5, .Y = 5}, /*ignore_holes=*/true));
    EXPECT_TRUE(PolygonContainsPoint(polygon, {.X = 2, .Y = 2}));
    EXPECT_FALSE(PolygonContainsPoint(polygon, {.X = 11, .Y = 5}));
  }
  // Without {3}, three points remain: enough for PointIsInRing, but one short of the four that
  // PolygonContainsPoint asks for.
  const PointList open_triangle = {{0, 0}, {0, 9}, {3}, {9, 0}};
  EXPECT_TRUE(PointIsInRing({.X = 1, .Y = 1}, open_triangle));
  EXPECT_FALSE(PolygonContainsPoint({.Rings = {open_triangle}}, {.X = 1, .Y = 1}));
}

TEST(Containment, PolygonAndExtentAreTestedExactly) {
  const PointList band = {{-5, 4}, {15, 4}, {15, 6}, {-5, 6}, {-5, 4}};
  // The slanting edge is the line x + y = 10. The point (5, 5) lies on it and (6, 6) beyond it, as
  // does the whole box from 6 to 9, which the coarse test alone would let through.
  const PointList triangle = {{0, 0}, {0, 10}, {}, {10, 0}, {0, 0}};
  const struct {
    const char* name;
    PointLists rings;
    Extent extent;
    bool meets;
  } kCases[] = {
      {"a band crosses with no vertex inside", {band}, Box(0, 0, 10, 10), true},
      {"the polygon is inside", {kHole}, Box(0, 0, 10, 10), true},
      {"the extent is inside a hole", {kOutline, kHole}, Box(4.5, 4.5, 5, 5), true},
      {"they touch in a corner", {kOutline}, Box(10, 10, 12, 12), true},
      {"a click inside", {triangle}, Box(2, 2, 2, 2), true},
      {"a click on a slanting edge", {triangle}, Box(5, 5, 5, 5), true},
      {"a click beside a slanting edge", {triangle}, Box(6, 6, 6, 6), false},
      {"a box beside a slanting edge", {triangle}, Box(6, 6, 9, 9), false},
      {"a click in line with an edge", {kOutline}, Box(0, 11, 0, 11), false},
      {"no usable point", {{{1}}, {}}, Box(0, 0, 10, 10), false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(PolygonIntersectsWithExtent({.Rings = c.rings}, c.extent), c.meets) << c.name;
  }
}

TEST(Containment, LinesAreTestedCoarsely) {
  const Extent box = Box(0, 0, 10, 10);
  // The line is y = x + 11, which is at 11 when x is 0 and so misses the corner (0, 10). The ends
  // lie beyond different sides, left and top, and that is enough for true.
  EXPECT_TRUE(LineIntersectsExtent(box, -2, 9, 1, 12));  // passes outside a corner
  EXPECT_FALSE(LineIntersectsExtent(box, -5, -5, -1, 20));
  // Dropping {3} joins (-1, 12) to (12, -1) in a segment that crosses the box.
  EXPECT_TRUE(ExtentContainsPolyline(box, {.Paths = {{}, {{-1, 12}, {3}, {12, -1}}}}));
  EXPECT_FALSE(ExtentContainsPolyline(box, {.Paths = {{{5, 5}}}}));
}

}  // namespace
}  // namespace ovra::geometry
