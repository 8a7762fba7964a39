/*
 * Pins down how ArcGIS JSON is read into Geometry and written back: ring direction, signed area,
 * dropped points, kinds of error and projection. The reading tests feed literal JSON to
 * AgsJsonToGeomBytes, and the first one carries the WKB back out to the same text. The writing
 * tests start from shapes built by hand.
 */
#include "geo/geometry/encoding.h"

#include "base/error/kinds.h"
#include "geo/geometry/wkb.h"
#include "testing/check/check.h"

namespace ovra::geometry {
namespace {

// The outline gives 10 * 10 = 100 and the hole, wound the other way, takes off 2 * 2 = 4, which
// leaves 96.
TEST(Encoding, PolygonWithAHoleKeepsItsRingsAndAreaThroughWkb) {
  const std::string json = R"({"rings":[[[0,0],[0,10],[10,10],[10,0],[0,0]],)"
                           R"([[4,4],[6,4],[6,6],[4,6],[4,4]]],"spatialReference":{"wkid":25833}})";
  ASSERT_OK_AND_ASSIGN(const EncodedGeometry encoded, AgsJsonToGeomBytes(json));
  EXPECT_EQ(encoded.area, 96);

  ASSERT_OK_AND_ASSIGN(const Geometry stored, UnmarshalWkb(encoded.wkb));
  EXPECT_EQ(stored, Geometry(MultiPolygon{{{{{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}},
                                           {{{{4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}}}}}}));
  EXPECT_EQ(AreaFromGeomT(stored), 96);
  // Reversing a ring twice restores its order, so the text must match to the letter.
  EXPECT_EQ(GeomToAgsJson(stored).value(), json);
}

TEST(Encoding, FiltersAndClosesOnTheWayIn) {
  // In the second case the path [[4]] loses its only point and goes, while a path of one point
  // stays. In the last, the open ring is reversed before it is closed, so it starts and ends at
  // (1, 1), and the ring left with two points goes.
  const std::pair<const char*, Geometry> kCases[] = {
      {R"({"x":1,"y":2})", Point{1, 2}},
      {R"({"x":1,"paths":[[[1,2,3]],[[4]],[]]})", MultiLineString{{{{{1, 2}}}}}},
      {R"({"paths":[[[null,null],null,[1,2,null]]]})", MultiLineString{{{{{1, 2}}}}}},
      {R"({"paths":[[[1,2]]],"rings":[[[0,0],[0,1],[1,1]],[[0,0],[5],[1,1]]]})",
       MultiPolygon{{{{{{1, 1}, {0, 1}, {0, 0}, {1, 1}}}}}}},
  };
  for (const auto& [json, expected] : kCases) {
    ASSERT_OK_AND_ASSIGN(const EncodedGeometry encoded, AgsJsonToGeomBytes(json));
    EXPECT_EQ(encoded.geom, expected) << json;
  }
}

TEST(Encoding, TellsAMissingGeometryFromABrokenOne) {
  // The map client writes an empty point with null coordinates: it is no point at (0, 0).
  for (const char* missing :
       {"", R"({"x":null,"y":null,"spatialReference":{"wkid":25833}})",
        R"({"x":null,"spatialReference":{"wkid":25833}})", R"({"x":500000,"y":null})"}) {
    const auto result = AgsJsonToGeomBytes(missing);
    ASSERT_FALSE(result) << missing;
    EXPECT_NE(result.error().As<EmptyResult>(), nullptr) << missing;
  }
  // None of these may be an EmptyResult, or broken input would pass for an absent geometry.
  const std::pair<const char*, const char*> kBroken[] = {
      {R"({"y":1})", R"(unknown geometry type for '{"y":1}')"},
      {R"({"rings":[[[0,0],[1],[1,1]]]})", "no valid rings in polygon geometry"},
      {R"({"paths":null})", "no valid paths in polyline geometry"},
      {R"({"paths":[[["a",1]]]})", "cannot read"},
      {"[1]", "cannot read"},
      {"{", ""},
  };
  for (const auto& [json, error] : kBroken) {
    const auto result = AgsJsonToGeomBytes(json);
    ASSERT_THAT(result, FailsWith(error)) << json;
    EXPECT_EQ(result.error().As<EmptyResult>(), nullptr);
  }
}

TEST(Encoding, ProjectsOnTheWayOutUnlessNothingIsLeft) {
  // Easting 500000 is the central meridian of UTM zone 33, hence the 15 degrees expected below.
  const LineString line{{{500000, 6651411.19}, {500000, 6651500}}};
  ASSERT_OK_AND_ASSIGN(const AnyGeometry any, NewAgsAnyFromGeomT(line, true));
  EXPECT_EQ(any.SpatialReference.Wkid, 4326);
  EXPECT_NEAR(any.Paths.at(0).at(0)[0], 15, 1e-7);
  EXPECT_NEAR(any.Paths.at(0).at(0)[1], 60, 1e-7);
  EXPECT_EQ(GeomToAgsJson(MultiLineString{{{{{1, 2}}}}}, true).value(),
            R"({"paths":null,"spatialReference":{"wkid":25833}})");
}

TEST(Encoding, OnlyTheAnyRecordTakesASinglePolygon) {
  // The first ring comes out reversed but still open; the second has only two vertices and is
  // dropped.
  const Geometry polygon = Polygon{{{{0, 0}, {1, 0}, {1, 1}}, {{5, 5}, {6, 6}}}};
  EXPECT_THAT(GeomToAgsJson(polygon), FailsWith("unknown geometry type Polygon"));
  EXPECT_EQ(NewAgsAnyFromGeomT(polygon)->Rings, (PointLists{{{1, 1}, {1, 0}, {0, 0}}}));
  EXPECT_THAT(NewAgsAnyFromGeomT(MultiPoint{}), FailsWith("unknown geometry type"));
  EXPECT_THAT(NewAgsAnyFromGeomT(Point::Empty()), FailsWith("without coordinates"));
}

}  // namespace
}  // namespace ovra::geometry
