/*
 * Checks the reshaping functions on small shapes with mostly whole coordinates, so that nearly
 * every expected outline, ring or index list can be worked out by hand and compared exactly. The
 * cases run from buffers through smoothing and thinning to the joining of polylines.
 */
#include "geo/geometry/reshape.h"

#include "geo/geometry/containment.h"
#include "testing/check/check.h"

namespace ovra::geometry {
namespace {

using ::testing::ElementsAre;

TEST(Buffer, LinesGetFlatEndsAndMitredCorners) {
  // The outline starts left of the first point, crosses to its right, runs out along the right
  // side and comes back on the left. That is counter-clockwise, and the first point is repeated to
  // close it.
  const PointList straight = {{0, 1}, {0, -1}, {10, -1}, {10, 1}, {0, 1}};
  EXPECT_EQ(BufferLine({{0, 0}, {10, 0}}, 1), straight);
  EXPECT_EQ(BufferLine({{0, 0}, {5, 0}, {7}, {10, 0}}, 1), straight);
  // At the left turn in {10, 0} the outer sides meet at {11, -1} and the inner ones at {9, 1}.
  EXPECT_EQ(BufferLine({{0, 0}, {10, 0}, {10, 10}}, 1),
            (PointList{{0, 1}, {0, -1}, {11, -1}, {11, 10}, {9, 10}, {9, 1}, {0, 1}}));
  // Where a path doubles back, its offset sides are parallel and have no mitre point, so the
  // turning point itself has to appear in the outline.
  EXPECT_THAT(BufferLine({{0, 0}, {10, 0}, {5, 0}}, 1), ::testing::Contains(Position{10, 0}));
  EXPECT_EQ(BufferLine({{0, 0}, {10, 0}}, 0), PointList{});

  // A vertex given twice, as a double click or a GPS fix at rest leaves it, is one corner.
  EXPECT_EQ(BufferLine({{0, 0}, {10, 0}, {10, 0}, {10, 10}}, 1),
            BufferLine({{0, 0}, {10, 0}, {10, 10}}, 1));
  EXPECT_EQ(BufferLine({{0, 0}, {0, 0}, {10, 0}, {10, 0}}, 1), straight);

  EXPECT_EQ(BufferPolyline({.Paths = {{{1, 1}}, {{0, 0}, {10, 0}}}, .SpatialReference = {7}}, 1),
            (PolygonGeometry{.Rings = {straight}, .SpatialReference = {7}}));
  // Two equal points make an edge without length or direction, so this path has no outline either.
  EXPECT_EQ(BufferPolyline({.Paths = {{{1, 1}}, {{2, 2}, {2, 2}}}}, 1), std::nullopt);
}

TEST(Buffer, RingEdgesMoveOutwardsUnjoined) {
  // The ring runs clockwise, so left is outwards: the first edge goes up from {0, 0} to {0, 2} and
  // moves to x = -1.
  EXPECT_EQ(BufferPolygon({{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}, 1),
            (PointList{{-1, 0}, {-1, 2}, {0, 3}, {2, 3}, {3, 2}, {3, 0}, {2, -1}, {0, -1}}));
}

TEST(Smoothing, AveragesFivePointsClosesAndKeepsTheOrientation) {
  const PointList ring = {{0, 0}, {0, 5}, {0, 10}, {10, 10}, {10, 5}, {10, 0}};
  const PointList small = {{0, 0}, {0, 1}, {1, 1}, {0, 0}};
  // Neighbours wrap around the ends: the first x is (10 + 10 + 0 + 0 + 0) / 5 = 4.
  EXPECT_EQ(SmoothRing(ring), (PointList{{4, 4}, {4, 5}, {4, 6}, {6, 6}, {6, 5}, {6, 4}}));

  // The means of this ring run the other way round than the ring itself.
  const PointList turning = {{20, 0}, {5, 0}, {20, 15}, {20, 10}, {5, 20}, {10, 10}, {10, 15}};
  for (const PointList& input : {ring, turning}) {
    const PointList smoothed = SmoothPolygonRings({input}).at(0);
    EXPECT_EQ(smoothed.front(), smoothed.back());
    EXPECT_EQ(IsPathCounterClockWise(smoothed), IsPathCounterClockWise(input));
  }
  // Confirms that plain smoothing does reverse this ring; otherwise the loop above would not
  // exercise the restored orientation.
  EXPECT_NE(IsPathCounterClockWise(SmoothRing(turning)), IsPathCounterClockWise(turning));
  EXPECT_EQ(SmoothPolygonRings({small, {{1}}}), (PointLists{small, {}}));
}

TEST(Thinning, DownsamplesEvenlyByIndex) {
  Ring open;
  for (int i = 0; i < 100; ++i) open.push_back({static_cast<double>(i), 0});
  Ring closed = open;
  closed.push_back(open.front());
  // The closing point takes one of the five places, and the other four are spread over indexes 0
  // to 99 in steps of 33. The open ring below has steps of 49.5, and its middle index is cut to
  // 49.
  EXPECT_EQ(DownsampleRing(closed, 5), (Ring{{0, 0}, {33, 0}, {66, 0}, {99, 0}, {0, 0}}));
  EXPECT_EQ(DownsampleRing(open, 3), (Ring{{0, 0}, {49, 0}, {99, 0}}));
  EXPECT_EQ(DownsampleRing(closed, 2), (Ring{{0, 0}}));
  EXPECT_EQ(DownsampleRing(closed, 101), closed);
  EXPECT_EQ(DownsampleRing(closed, 0), closed);
}

TEST(Thinning, VisvalingamDropsSmallTrianglesFirst) {
  const Ring line = {{0, 0}, {1, 1}, {2, 0}, {4, 0}, {6, 0}, {6, 5}};
  // Index 3 lies on a straight line and goes first with area 0. Index 2 then spans 2 and index 1
  // spans 1, so both stay below a limit of 0.9. At a limit of 1, index 1 goes too, which flattens
  // index 2 to area 0 and removes it as well.
  EXPECT_THAT(SimplifyVisvalingam(line, 0.9), ElementsAre(0, 1, 2, 4, 5));
  EXPECT_THAT(SimplifyVisvalingam(line, 1), ElementsAre(0, 4, 5));
  EXPECT_THAT(SimplifyVisvalingam(line, 99), ElementsAre(0, 5));
  EXPECT_THAT(SimplifyVisvalingam(Ring{{1, 1}}, 1), ElementsAre(0));
  EXPECT_THAT(SimplifyVisvalingam({}, 1), ElementsAre());
}

TEST(Joining, KeysAreTenthsOfTheFirstPathsEnds) {
  const PolylineGeometry line{.Paths = {{{0.5, 0.05}, {-3, 0.04}}, {{9, 9}}}};
  // 0.5 becomes 5 tenths and 0.05 rounds up to 1; x is weighted by 10^9 and y is added.
  EXPECT_EQ(PolylineKey(line, true), 5'000'000'001U);
  EXPECT_EQ(PolylineKey(line, false), 0U);
  EXPECT_EQ(PolylineKey({.Paths = {{{4}}}}, true), 0U);
}

TEST(Joining, JoinsOnlyPiecesThatMeet) {
  // An empty joined list means that nothing may be joined and the target must stay unchanged. The
  // refused cases include ends whose keys agree although they do not meet: negative x values both
  // count as 0, and a missing point has the same key as {0, 0}.
  const struct {
    PointList target, piece, joined;
  } kCases[] = {
      {{{5, 5}, {9, 9}}, {{1, 1}, {5.04, 5}}, {{1, 1}, {5.04, 5}, {9, 9}}},
      {{{1, 1}, {5, 5}}, {{5, 5}, {9, 9}}, {{1, 1}, {5, 5}, {9, 9}}},
      {{{1, 1}, {5, 5}}, {{7, 7}, {8, 8}}, {}},
      {{{-900, 1}, {-800, 5}}, {{-100, 5}, {-50, 9}}, {}},  // west of the false origin
      {{}, {{1, 1}, {0, 0}}, {}},
      {{{0, 0}, {1, 1}}, {{3}}, {}},
  };
  for (const auto& c : kCases) {
    PolylineGeometry target{.Paths = {c.target}};
    EXPECT_EQ(PolylineConsecutiveJoin(target, {.Paths = {c.piece}}), !c.joined.empty());
    EXPECT_EQ(target.Paths[0], c.joined.empty() ? c.target : c.joined);
  }
}

}  // namespace
}  // namespace ovra::geometry
