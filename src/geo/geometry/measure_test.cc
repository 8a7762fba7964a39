/*
 * Pins down extents, unions, areas and centres with figures small enough to work out by hand. Many
 * cases build on one closed ten-unit square, and failures are matched by their message. Where a
 * call should also log, a LogCapture is opened first and its whole text compared, so an extra line
 * fails the test too.
 */
#include "geo/geometry/measure.h"

#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::geometry {
namespace {

// Clockwise and closed: five entries for four corners, which matters wherever points are averaged.
const PointList kSquare = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};

Extent Box(double west, double south, double east, double north, int64_t wkid = 0) {
  return {.Xmax = east, .Xmin = west, .Ymax = north, .Ymin = south, .SpatialReference = {wkid}};
}

TEST(Measure, ExtentsOfEachKind) {
  EXPECT_EQ(NewExtent({1, 2, 3, 4}, 10, 25833), Box(-9, -8, 13, 14, 25833));
  EXPECT_EQ(NewExtent({}, 10, 25833), Extent{});
  EXPECT_EQ(NewExtentFromAny({.X = 100, .Y = 200}, 5), Box(95, 195, 105, 205));
  EXPECT_EQ(NewExtentFromAny({.Y = 200}, 5), std::nullopt);
  EXPECT_EQ(NewExtentFromAny({.Rings = {kSquare}, .Paths = {{{99, 99}}}}, 1), Box(-1, -1, 11, 11));

  fixture::LogCapture log;
  EXPECT_EQ(NewExtentFromAny({.Paths = {{{1, 2}, {3}, {5, 0}}}}), Box(1, 0, 5, 2));
  EXPECT_EQ(log.Text(), "WARN Invalid geometry [[[1 2] [3] [5 0]]]\n");
  EXPECT_EQ(ExtentForCoordinateList({{}}, 1)->Xmin, 3.4028234663852886e+38);
}

TEST(Measure, UnionIgnoresExtentsWithoutArea) {
  const Extent a = Box(0, 0, 2, 2, 25833), b = Box(1, -1, 5, 1, 4326), flat = Box(9, 0, 9, 5);
  fixture::LogCapture log;
  EXPECT_EQ(ExtentUnion(std::nullopt, flat), flat);
  EXPECT_EQ(ExtentUnion(flat, b), b);
  EXPECT_EQ(ExtentUnion(a, flat), a);
  EXPECT_EQ(ExtentUnion(a, b), Box(0, -1, 5, 2, 4326));
  // `flat` has wkid 0, yet the unions with it add no line: only the one where both extents have an
  // area reports its differing wkids.
  EXPECT_EQ(log.Text(), "ERROR Union extents with wkid 25833 and 4326\n");
}

TEST(Measure, AreaIsAbsoluteOrAbsent) {
  EXPECT_EQ(PolygonCalcArea({.Rings = {kSquare}}), 100);
  EXPECT_EQ(PolygonCalcArea({.Rings = {{kSquare.rbegin(), kSquare.rend()}}}), 100);
  EXPECT_EQ(PolygonCalcArea({.Rings = {{{1, 1}, {1, 1}, {1, 1}}}}), std::nullopt);
  EXPECT_EQ(PolygonCalcArea({}), std::nullopt);
}

TEST(Measure, VertexMeanCountsTheClosingPoint) {
  // The origin counts twice: (0 + 0 + 10 + 10 + 0) / 5 = 4, where the four distinct corners would
  // give 5.
  EXPECT_EQ(PolygonFindCentroid({.Rings = {kSquare}}).value(), (PointGeometry{.X = 4, .Y = 4}));
  EXPECT_THAT(PolygonFindCentroid({.Rings = {{}, kSquare}}), FailsWith("polygon is empty"));
  EXPECT_THAT(PolygonFindCentroid({.Rings = {{{1}}}}), FailsWith("invalid polygon data"));
}

TEST(Measure, CentresOfEachKind) {
  const PointList hole = {{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 0}};
  // The square weighs 100 around 5 and the hole 25 around 2.5, so (500 + 62.5) / 125 = 4.5. The
  // path has lengths 6 and 2 with midpoints (3, 0) and (6, 1), so x = (18 + 12) / 8 = 3.75 and y =
  // 2 / 8 = 0.25.
  const std::pair<AnyGeometry, Point> kCases[] = {
      {{.Y = 3, .Rings = {kSquare}}, {0, 3}},
      {{.Rings = {kSquare, hole}}, {4.5, 4.5}},  // the hole adds its weight
      {{.Paths = {{{0, 0}, {6, 0}, {6, 2}}}}, {3.75, 0.25}},
      {{.Paths = {{{7, 8}}}}, {7, 8}},
  };
  for (auto [any, center] : kCases) {
    any.SpatialReference.Wkid = 25833;
    EXPECT_EQ(NewCenterPointFromAny(any).value(), (PointGeometry{center.x, center.y, {25833}}));
  }
  EXPECT_THAT(NewCenterPointFromAny({}), FailsWith("geometry has no valid coordinate data"));
  EXPECT_THAT(NewCenterPointFromAny({.Rings = {{{1, 1}}}}), FailsWith("no valid rings"));
}

}  // namespace
}  // namespace ovra::geometry
