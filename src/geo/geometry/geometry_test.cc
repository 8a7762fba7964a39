/*
 * Checks the comparison, bounds and centroids of Geometry, and the GeoJSON text of features. The
 * shapes are small enough to work out by hand, and most are built from Square. The cases centre on
 * the edges of the rules: absent and empty geometries, NaN, boxes that only touch, and shapes
 * without area or length.
 */
#include "geo/geometry/geometry.h"

#include "base/value/json.h"
#include "geo/geometry/geojson.h"
#include "testing/check/check.h"

namespace ovra::geometry {
namespace {

// Closed and counter-clockwise from the lower left corner, for a positive side.
Ring Square(double x, double y, double side) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
}

TEST(Geometry, EqualsComparesTheVerticesOfEachLineAndRing) {
  const Geometry empty = Point::Empty(), point = Point{1, 2}, line = LineString{{{1, 2}}};
  // ab and ba hold the same rings in a different order, which counts as a difference; a_b only
  // groups the rings of ab into two polygons, which does not.
  const Geometry ab = Polygon{{Square(0, 0, 1), Square(5, 5, 1)}};
  const Geometry ba = Polygon{{Square(5, 5, 1), Square(0, 0, 1)}};
  const Geometry a_b = MultiPolygon{{Polygon{{Square(0, 0, 1)}}, Polygon{{Square(5, 5, 1)}}}};
  const Geometry half_nan = Point{NAN, 2};
  const LineString first{{{0, 0}, {1, 0}}}, second{{{2, 0}, {3, 0}}};
  const LineString both{{{0, 0}, {1, 0}, {2, 0}, {3, 0}}};
  // Both have the same four vertices in a row; only the run lengths, {2, 2} against {4}, tell them
  // apart.
  const Geometry broken = MultiLineString{{first, second}}, whole = MultiLineString{{both}};
  EXPECT_TRUE(Equals(nullptr, &empty));
  EXPECT_TRUE(Equals(&point, &line));
  EXPECT_FALSE(Equals(&point, nullptr));
  EXPECT_FALSE(Equals(&ab, &ba));
  EXPECT_TRUE(Equals(&ab, &a_b));
  EXPECT_FALSE(Equals(&half_nan, &half_nan));
  EXPECT_FALSE(Equals(&broken, &whole));
  const Geometry whole_and_none = MultiLineString{{LineString{}, both}}, single = both;
  EXPECT_TRUE(Equals(&whole, &whole_and_none));
  EXPECT_TRUE(Equals(&whole, &single));
}

TEST(Geometry, BoundsCoverEveryPartAndTouchingCounts) {
  const Geometry all =
      GeometryCollection{{Point{-1, 4}, Point::Empty(), MultiPolygon{{{{Square(2, 0, 3)}}}}}};
  const Bounds bounds = all.GetBounds();
  // The point sets the left and top edges, the square from (2, 0) to (5, 3) the other two, and the
  // empty point adds nothing.
  EXPECT_EQ(bounds, (Bounds{-1, 0, 5, 4}));
  // The boxes share just the corner (5, 4).
  EXPECT_TRUE(bounds.Overlaps({5, 4, 6, 6}));
  EXPECT_FALSE(bounds.Overlaps({5.1, 0, 6, 6}));
  EXPECT_FALSE(bounds.Overlaps(Geometry(Polygon{}).GetBounds()));
}

TEST(Geometry, CentroidTakesHolesOffAndKeepsItsDigitsFarFromTheOrigin) {
  const double x = 600000, y = 7000000;
  // The hole shares the outline's lower left corner. Area 16 lies at offset 2 and area 4 at offset
  // 1, so the centroid is at (16 * 2 - 4 * 1) / 12 = 7 / 3.
  const Point center = *Centroid(MultiPolygon{{{{Square(x, y, 4), Square(x, y, 2)}}}});
  EXPECT_NEAR(center.x, x + 7.0 / 3, 1e-8);
  EXPECT_NEAR(center.y, y + 7.0 / 3, 1e-8);
}

TEST(Geometry, CentroidOfADegenerateShapeLiesOnIt) {
  // The ring runs out and back, so it has no area and is measured as a line.
  EXPECT_EQ(Centroid(MultiPolygon{{{{{{0, 0}, {4, 0}, {0, 0}}}}}}), (Point{2, 0}));
  EXPECT_EQ(Centroid(MultiLineString{{{{{3, 4}, {3, 4}}}}}), (Point{3, 4}));
  EXPECT_EQ(Centroid(MultiPolygon{}), std::nullopt);
}

TEST(GeoJson, WritesFeaturesWithAndWithoutGeometry) {
  // The last feature is left at its defaults: no id is written, the geometry is null and the
  // properties are an empty object.
  const GeoJsonFeatureCollection collection{
      .features = {{.id = "a",
                    .geometry = MultiPolygon{{{{Square(0, 0, 1.5)}}}},
                    .properties = {{"n", 1}}},
                   {.geometry = GeometryCollection{{Point{1, 2}}}},
                   {}},
      .bbox = Bounds{0, 1, 2, 3}};
  EXPECT_EQ(ToJson(collection).value(),
            R"({"type":"FeatureCollection","bbox":[0,1,2,3],"features":[)"
            R"({"type":"Feature","id":"a","geometry":{"type":"MultiPolygon","coordinates":)"
            R"([[[[0,0],[1.5,0],[1.5,1.5],[0,1.5],[0,0]]]]},"properties":{"n":1}},)"
            R"({"type":"Feature","geometry":{"type":"GeometryCollection","geometries":)"
            R"([{"type":"Point","coordinates":[1,2]}]},"properties":{}},)"
            R"({"type":"Feature","geometry":null,"properties":{}}]})");
}

}  // namespace
}  // namespace ovra::geometry
