/*
 * Checks the keys that cacheKeysForGeoColl() gives for small shapes, what happens at the two
 * bounds, and the refusal of an unsupported kind. Coordinates are metres and a cell is 1,000 wide,
 * so x = 2500 lies in column 2. Small shapes are compared with the whole list of keys, in order;
 * the large ones by number alone.
 */
#include "store/features/outline_keys.h"

#include <limits>

#include "store/features/store_test.h"

namespace ovra::store {
namespace {

using geometry::Point;

// Wrapped in a MultiLineString because a bare LineString is refused.
geometry::Geometry Line(std::vector<Point> points) {
  return geometry::MultiLineString{{geometry::LineString{std::move(points)}}};
}

TEST(OutlineKeys, FollowTheOutline) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // The lists are in text order, which puts 10_0 before 8_0. The segment of 1e15 m is too long to
  // be sampled and gets the keys of its ends; next to a vertex that is not finite nothing is
  // sampled either, so 0_0 and 5_0 have no cells between them.
  const std::pair<geometry::Geometry, Texts> cases[] = {
      {Point{500, 1999.9}, {"0_1"}},
      {Point{-0.5, 10}, {"-1_0"}},
      {Point::Empty(), {}},
      {geometry::MultiPolygon{}, {}},
      {Line({{1500, 0}}), {"1_0"}},
      {Line({{0, 0}, {2500, 0}}), {"0_0", "1_0", "2_0"}},
      {Line({{8500, 0}, {10500, 0}}), {"10_0", "8_0", "9_0"}},
      // Too short to be sampled, so the corner of 1_0 that it cuts gets no key.
      {Line({{900, 800}, {1200, 1100}}), {"0_0", "1_1"}},
      {Square(500, 500, 2000), {"0_0", "0_1", "0_2", "1_0", "1_2", "2_0", "2_1", "2_2"}},
      {Line({{0, 0}, {1e15, 0}}), {"0_0", "1000000000000_0"}},
      {Line({{0, 0}, {kInfinity, 0}, Point::Empty(), {5000, 0}}), {"0_0", "5_0"}},
  };
  for (const auto& [geom, keys] : cases) {
    ASSERT_OK_AND_ASSIGN(const GridKeys found, cacheKeysForGeoColl(&geom));
    EXPECT_EQ(found.keys, keys);
    EXPECT_FALSE(found.cut);
  }
  EXPECT_EQ(cacheKeysForGeoColl(nullptr)->keys, Texts());
}

// Rows of cells 30,000 km long, each a segment. Along 120,000 cells, or one row to and fro.
geometry::Geometry Rows(int rows, double step_y) {
  std::vector<Point> points;
  for (int row = 0; row < rows; ++row) {
    const double y = row * step_y;
    points.push_back({row % 2 == 0 ? 0 : 30e6, y});
    points.push_back({row % 2 == 0 ? 30e6 : 0, y});
  }
  return Line(std::move(points));
}

TEST(OutlineKeys, OneGeometryHasABoundedNumber) {
  // A row covers columns 0 to 30,000, which is 30,001 cells. Four separate rows need over 120,000
  // keys and hit the bound on keys, at a length of some 120,000 km. Rows on top of each other add
  // length but no keys: six make 180,000 km and pass, seven make 210,000 km and are cut.
  const struct {
    geometry::Geometry geom;
    size_t keys;
    bool cut;
  } cases[] = {
      {Rows(4, 5000), kMaxCacheKeysPerGeometry, true},
      {Rows(6, 0), 30'001, false},
      {Rows(7, 0), 30'001, true},
  };
  for (const auto& [geom, keys, cut] : cases) {
    ASSERT_OK_AND_ASSIGN(const GridKeys found, cacheKeysForGeoColl(&geom));
    EXPECT_EQ(found.keys.size(), keys);
    EXPECT_EQ(found.cut, cut);
  }
}

TEST(OutlineKeys, OnlyTheStoredKindsHaveThem) {
  // It needs points: an empty line would return no keys before its kind is looked at.
  const geometry::Geometry line = geometry::LineString{{{0, 0}, {1, 1}}};
  EXPECT_THAT(cacheKeysForGeoColl(&line), FailsWith("unsupported geometry type LineString"));
}

}  // namespace
}  // namespace ovra::store
