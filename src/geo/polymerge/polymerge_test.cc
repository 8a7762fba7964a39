/*
 * Tests snapping on small squares, mostly with a gap of 0.4 between them, so that the meeting
 * places are easy to work out. Texts prints only the first ring of each polygon.
 */
#include "geo/polymerge/polymerge.h"

#include <gmock/gmock.h>

namespace ovra::polymerge {
namespace {

const Poly kWest = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}};
const Poly kEast = {{{10.4, 0}, {10.4, 10}, {20, 10}, {20, 0}, {10.4, 0}}};

std::vector<std::string> Texts(const std::vector<Poly>& polys) {
  std::vector<std::string> texts;
  for (const Poly& poly : polys) {
    texts.push_back(
        geometry::PolygonGeometry{.Rings = {geometry::ToPointList(poly.at(0))}}.String(6));
  }
  return texts;
}

using ::testing::ElementsAre;

TEST(MergePolygons, NearCornersMeetHalfWay) {
  EXPECT_THAT(Texts(MergePolygons({kWest, kEast}, 1)),
              ElementsAre("[[[0,0],[0,10],[10.2,10],[10.2,0],[0,0]]]",
                          "[[[10.2,0],[10.2,10],[20,10],[20,0],[10.2,0]]]"));
  // The gap of 0.4 is wider than this tolerance, so both squares come back as they were.
  EXPECT_THAT(MergePolygons({kWest, kEast}, 0.3), ElementsAre(kWest, kEast));
}

// The walk reaches (10, 10) before (10, 0), so only the upper corners meet and the lower ones keep
// their gap.
TEST(MergePolygons, CanStopAfterTheFirstSnap) {
  EXPECT_THAT(Texts(MergePolygons({kWest, kEast}, 1, true)),
              ElementsAre("[[[0,0],[0,10],[10.2,10],[10,0],[0,0]]]",
                          "[[[10.4,0],[10.2,10],[20,10],[20,0],[10.4,0]]]"));
}

// The western corners are visited first and move to 10.2. The vertex at (10.4, 5) then finds the
// edge at x = 10.2, and the two meet at 10.3.
TEST(MergePolygons, AVertexNearAnEdgeIsAddedToIt) {
  const Poly east = {{{10.4, 0}, {10.4, 5}, {10.4, 10}, {20, 10}, {20, 0}}};
  EXPECT_THAT(Texts(MergePolygons({kWest, east}, 1)),
              ElementsAre("[[[0,0],[0,10],[10.2,10],[10.3,5],[10.2,0],[0,0]]]",
                          "[[[10.2,0],[10.3,5],[10.2,10],[20,10],[20,0],[10.2,0]]]"));
}

// Two rings hold (10, 10), so it stays, and the vertex about 0.71 away moves all the way to it.
TEST(MergePolygons, ASharedVertexStaysAndTheOtherComesToIt) {
  const Poly north = {{{0, 10}, {0, 20}, {10, 20}, {10, 10}, {0, 10}}};
  const Poly corner = {{{10.5, 10.5}, {30, 30}, {30, 10.5}}};
  EXPECT_THAT(MergePolygons({kWest, north, corner}, 1),
              ElementsAre(kWest, north, Poly{{{10, 10}, {30, 30}, {30, 10.5}, {10, 10}}}));
}

// A point with one coordinate is dropped, and a third coordinate is cut off. Empty rings and empty
// polygons keep their places in the output.
TEST(MergeCommonPolygons, DropsBadPointsAndKeepsEmptyRings) {
  const geometry::PolygonGeometry input{.Rings = {{{0, 0, 9}, {1}, {0, 5}, {5, 5}}, {}},
                                        .SpatialReference = {25833}};
  EXPECT_THAT(
      MergeCommonPolygons({input, {}}, 1),
      ElementsAre(geometry::PolygonGeometry{.Rings = {{{0, 0}, {0, 5}, {5, 5}, {0, 0}}, {}}},
                  geometry::PolygonGeometry{}));
}

}  // namespace
}  // namespace ovra::polymerge
