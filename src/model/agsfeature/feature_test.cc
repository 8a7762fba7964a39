/*
 * Covers what a feature says about its geometry, how it is written as JSON, when two polygons are
 * equal, how attributes are read and cleaned, how polylines are joined and what an empty query
 * result looks like. Each test builds its own records, and the expected JSON texts fix the order
 * of keys as well as the values.
 */
#include "model/agsfeature/feature.h"

#include "base/value/json.h"
#include "model/agsfeature/join.h"
#include "model/agsfeature/query_result.h"
#include "testing/check/check.h"

namespace ovra::model {
namespace {

using geometry::AnyGeometry;
using geometry::PointList;

TEST(Feature, KnowsWhetherItHasAGeometry) {
  // The cases differ where the rules do: a point with x 0 has no geometry yet keeps its wkid, and
  // an AnyGeometry with nothing but a spatial reference counts as one.
  const struct {
    Feature feature;
    bool has_geometry;
    int64_t wkid;
  } cases[] = {
      {AttributeFeature{}, false, 0},
      {PointFeature{.Geometry = {1, 2, {25833}}}, true, 25833},
      {PointFeature{.Geometry = {0, 2, {25833}}}, false, 25833},
      {PolylineFeature{.Geometry = {{{{1, 2}}}, {4326}}}, true, 4326},
      {PolygonFeature{}, false, 0},
      {AnyFeature{}, false, 0},
      {AnyFeature{.Geometry = AnyGeometry{.SpatialReference = {3857}}}, true, 3857},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.feature.HasGeometry(), c.has_geometry) << c.feature.String();
    EXPECT_EQ(c.feature.WKID(), c.wkid) << c.feature.String();
  }
}

TEST(AnyFeature, IsWrittenAsAPointOnlyWhenItIsOne) {
  // The attributes are given out of order and come out sorted, and GeometryGeoJSON is filled to
  // show that it is not written.
  AnyFeature feature{.Attributes = {{"b", 1}, {"a", "x"}}, .GeometryGeoJSON = "{}"};
  EXPECT_EQ(ToJson(feature), R"({"attributes":{"a":"x","b":1},"geometry":null,"geometryType":""})");

  // No type and no coordinates: this is not taken for a point, so the zeros of x and y are left
  // out.
  feature = {.Geometry = AnyGeometry{}};
  EXPECT_EQ(ToJson(feature),
            R"({"attributes":{},"geometry":{"spatialReference":{"wkid":0}},"geometryType":""})");

  // The type alone now makes it a point. Both zeros appear, and geometryType moves ahead of
  // geometry.
  feature.GeometryType = kEsriGeometryPoint;
  EXPECT_EQ(ToJson(feature), R"({"attributes":{},"geometryType":"esriGeometryPoint",)"
                             R"("geometry":{"x":0,"y":0,"spatialReference":{"wkid":0}}})");
}

TEST(PolygonFeature, EqualityIgnoresOnlyLatestWkidAndArea) {
  const PolygonFeature stand{{{"n", 1.0}}, {{{{0, 0}, {0, 1}, {1, 1}}}, {25833}}};
  const auto equal_after = [&](void (*change)(PolygonFeature&)) {
    PolygonFeature other = stand;
    change(other);
    // The empty polygon in front makes Contains look past its first element.
    return Contains({PolygonFeature{}, other}, stand);
  };
  EXPECT_TRUE(equal_after([](auto& f) { f.Geometry.SpatialReference.LatestWkid = 1; }));
  EXPECT_TRUE(equal_after([](auto& f) { f.Geometry.Area = 1; }));
  EXPECT_FALSE(equal_after([](auto& f) { f.Geometry.SpatialReference.Wkid = 4326; }));
  EXPECT_FALSE(equal_after([](auto& f) { f.Geometry.Rings[0][1][0] = 1e-9; }));
  // The integer 1 replaces the double 1.0, and values of different types are not equal.
  EXPECT_FALSE(equal_after([](auto& f) { f.Attributes["n"] = 1; }));
}

TEST(PolygonFeature, ReadsAndCleansItsAttributes) {
  PolygonFeature stand{{{"a", 3.0},
                        {"b", "4"},
                        {"c", 2.5},
                        {"one", 1},
                        {"yes", true},
                        {"empty", ""},
                        {"null", nullptr}},
                       {{{{0.25, -0.25}}}}};
  // 3.0 prints as 3 and "4" is read as 4, while 2.5 and the missing name add nothing: 3 + 4 = 7.
  EXPECT_EQ(stand.SumIntValues({"a", "b", "c", "missing"}), 7);
  EXPECT_EQ(stand.NonEmptyStringAttr("b"), "4");
  EXPECT_EQ(stand.NonEmptyStringAttr("empty"), std::nullopt);
  EXPECT_EQ(stand.FloatAttr("c"), 2.5);
  EXPECT_EQ(stand.FloatAttr("one"), std::nullopt);
  EXPECT_TRUE(stand.BoolAttr("one"));
  EXPECT_FALSE(stand.BoolAttr("yes"));

  stand.CleanAttributes();
  stand.CleanGeometry(1);
  EXPECT_EQ(Value(stand.Attributes).String(), "map[a:3 b:4 c:2.5 one:1 yes:true]");
  // 0.25 is exact in binary and so a true half; rounding halves to even would give 0.2 here.
  EXPECT_EQ(stand.Geometry.Rings[0], (PointList{{0.3, -0.3}}));
}

TEST(Joined, JoinsPassByPassAndDropsEmptyPieces) {
  const auto piece = [](const char* name, double from, double to) {
    return PolylineFeature{{{"name", name}}, {{{{from, 5}, {to, 5}}}}};
  };
  const PolylineFeatures pieces = {piece("CD", 3, 4), piece("AB", 1, 2), PolylineFeature{},
                                   piece("BC", 2, 3)};
  // With no passes nothing is touched, so even the empty piece stays.
  EXPECT_EQ(Joined(pieces).size(), 4);
  // In the first pass AB does not meet CD and starts a second line, the empty piece is dropped,
  // and BC joins CD at 3. That leaves 2 to 4 and 1 to 2, which only a second pass can join.
  EXPECT_EQ(Joined(pieces, 1).size(), 2);

  const PolylineFeatures line = Joined(pieces, 5);
  ASSERT_EQ(line.size(), 1);
  // CD came first in the list, so its attributes win although its points end up last.
  EXPECT_EQ(line[0].Attributes.at("name"), "CD");
  EXPECT_EQ(line[0].Geometry.Paths[0], (PointList{{1, 5}, {2, 5}, {3, 5}, {4, 5}}));
}

TEST(Joined, KeepsEveryPathOfAPieceWithSeveral) {
  // A track logged in parts: its first part continues the first line, its second lies apart.
  const PolylineFeatures pieces = {
      PolylineFeature{{{"name", "A"}}, {{{{1, 5}, {2, 5}}}}},
      PolylineFeature{{{"name", "B"}}, {{{{2, 5}, {3, 5}}, {{7, 7}, {8, 8}}}}},
      PolylineFeature{{{"name", "C"}}, {{{{3, 5}, {4, 5}}}}},
  };
  // The paths are gathered from all the lines, so the test does not depend on which line holds the
  // separate path.
  geometry::PointLists paths;
  for (const PolylineFeature& line : Joined(pieces, 5)) {
    paths.insert(paths.end(), line.Geometry.Paths.begin(), line.Geometry.Paths.end());
  }
  EXPECT_THAT(paths, testing::Contains(PointList{{7, 7}, {8, 8}}));
  EXPECT_THAT(paths, testing::Contains(PointList{{1, 5}, {2, 5}, {3, 5}, {4, 5}}));
}

TEST(QueryResult, AnEmptyOneHasEveryKey) {
  // The aliases are null because they are unset, whereas the empty lists are written as [].
  EXPECT_EQ(ToJson(PolygonQueryResult{}),
            R"({"displayFieldName":"","fieldAliases":null,"geometryType":"",)"
            R"("spatialReference":{"wkid":0},"fields":[],"features":[]})");
}

}  // namespace
}  // namespace ovra::model
