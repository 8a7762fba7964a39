/*
 * Pins down how features are read from ArcGIS JSON, written back, turned into stored geometry and
 * GeoJSON, and built from rows of text. Most checks compare whole JSON texts or pieces of error
 * messages, so key order, number format and wording are part of what they hold fixed. The tests
 * share no state and can run in any order.
 */
#include "model/agsfeature/codec.h"

#include <cmath>

#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/collection/collection.h"

namespace ovra::model {
namespace {

TEST(AgsFeaturesFromJsonBytes, ProjectsOnlyFeaturesInDegrees) {
  // The first point lies on 15 degrees east, the central meridian of EPSG:25833, so its x becomes
  // the false easting 500000 and its y is rounded to one decimal. The second is in EPSG:25833
  // already and must keep 15.123, which shows that rounding touches only projected features.
  ASSERT_OK_AND_ASSIGN(const Features points, AgsFeaturesFromJsonBytes(R"([
      {"attributes": {"n": 1},
       "geometry": {"x": 15, "y": 60, "spatialReference": {"wkid": 4326, "latestWkid": 4326}}},
      {"geometry": {"x": 15.123, "y": 60, "spatialReference": {"wkid": 25833}}}])",
                                                                       pb::POINT));
  // Projection replaces wkid alone: the latestWkid of 4326 comes through unchanged. Missing
  // attributes are written as an empty object.
  EXPECT_EQ(FeaturesToJson(points).value(),
            (TextList{R"({"attributes":{"n":1},"geometry":{"x":500000,"y":6651411.2,)"
                      R"("spatialReference":{"wkid":25833,"latestWkid":4326}}})",
                      R"({"attributes":{},"geometry":{"x":15.123,"y":60,)"
                      R"("spatialReference":{"wkid":25833}}})"}));

  // Holding both paths and rings lets one text serve both types, each of which must pick its own
  // key.
  const std::string both = R"({"geometry": {"paths": [[[15, 60]]], "rings": [[[15, 60]]],
                                            "spatialReference": {"wkid": 4326}}})";
  for (const auto type : {pb::POLYLINE, pb::POLYGON}) {
    EXPECT_THAT(FeaturesToByteJsonList(*AgsFeaturesFromJsonBytes("[" + both + "]", type)).value(),
                testing::HasSubstr(R"([[[500000,6651411.2]]],"spatialReference":{"wkid":25833})"));
    // Reading a single feature projects nothing, so the wkid is still 4326.
    EXPECT_EQ(AgsFeatureFromJsonBytes(both, type)->WKID(), 4326);
  }
}

TEST(AgsCodec, OneBadFeatureFailsTheWholeList) {
  // The type is checked even when the list has no element that would need it.
  EXPECT_THAT(AgsFeaturesFromJsonBytes("[]", pb::UNKNOWN), FailsWith("unknown geometrytype"));
  EXPECT_THAT(AgsFeatureFromJsonBytes("{}", pb::UNKNOWN), FailsWith("unknown geometrytype"));
  // A text where a number belongs fails the whole call, so the element before it is not returned
  // alone.
  EXPECT_FALSE(AgsFeaturesFromJsonBytes(R"([{}, {"geometry": {"x": "1"}}])", pb::POINT));
  // A body of null holds no list, and saving nothing from it would be answered as done.
  for (const auto type : {pb::POINT, pb::POLYLINE, pb::POLYGON}) {
    EXPECT_THAT(AgsFeaturesFromJsonBytes(" null ", type), FailsWith("null"));
    EXPECT_EQ(AgsFeaturesFromJsonBytes("[]", type)->size(), 0);
  }
  // JSON has no form for NaN, so one such coordinate fails the list.
  EXPECT_FALSE(FeaturesToJson({AttributeFeature{}, PointFeature{.Geometry = {.X = NAN}}}));
  EXPECT_EQ(FeaturesToByteJsonList({}), "[]");
}

TEST(GeomFromAgsFeature, WantsTheCollectionsGeometryType) {
  const AnyFeature any{.Geometry = geometry::AnyGeometry{.X = 1, .Y = 2}};
  // The point sits in an AnyFeature, and the conversion through the JSON form makes a PointFeature
  // of it.
  ASSERT_OK_AND_ASSIGN(const Feature point, AgsFeatureFromStruct(any, pb::POINT));
  const Feature line = PolylineFeature{.Geometry = {{{{0, 0}, {3, 4}}}}};
  // The ring leaves out its closing point, and the area must still be 2 * 2 = 4.
  const Feature stand = PolygonFeature{.Geometry = {{{{0, 0}, {0, 2}, {2, 2}, {2, 0}}}}};

  EXPECT_EQ(**GeomFromAgsFeature(point, pb::POINT), (geometry::Point{1, 2}));
  EXPECT_EQ(LengthFromGeomT(**GeomFromAgsFeature(line, pb::POLYLINE)), 5);
  EXPECT_EQ(AreaFromGeomT(**GeomFromAgsFeature(stand, pb::POLYGON)), 4);
  // A point at 0, 0 counts as having no geometry, so asking for a polygon gives none and not a
  // type error.
  EXPECT_EQ(GeomFromAgsFeature(PointFeature{}, pb::POLYGON).value(), std::nullopt);

  // An AnyFeature is refused even when it holds point coordinates; it has to become a typed
  // feature first, as above.
  EXPECT_THAT(GeomFromAgsFeature(any, pb::POINT), FailsWith("convert geometry to point"));
  EXPECT_THAT(GeomFromAgsFeature(stand, pb::POLYLINE), FailsWith("convert geometry to polyline"));
  EXPECT_THAT(GeomFromAgsFeature(line, pb::POLYGON), FailsWith("convert geometry to polygon"));
  EXPECT_THAT(GeomFromAgsFeature(line, pb::UNKNOWN), FailsWith("missing geometry conversion"));

  EXPECT_EQ(ToAnyGeometry(point).value(), *any.Geometry);
  EXPECT_EQ(ToAnyGeometry(line)->Paths.size(), 1);
  EXPECT_EQ(ToAnyGeometry(stand)->Rings.size(), 1);
  EXPECT_THAT(ToAnyGeometry(any), FailsWith("unknown feature geometry type"));
}

TEST(ToGeoJSON, WritesAPolygonAsLinesInDegrees) {
  // The reverse of the projection in the first test: 500000, 6651411.2 must come back as 15, 60.
  const GeoJsonLineFeature lines = ToGeoJSON(PolygonFeature{{{"n", 1}}, {{{{500000, 6651411.2}}}}});
  EXPECT_THAT(ToJson(lines).value(),
              testing::EndsWith(R"("MultiLineString"},"properties":{"n":1},"type":"Feature"})"));
  EXPECT_NEAR(lines.Geometry.Coordinates[0][0][0], 15, 1e-6);
  EXPECT_NEAR(lines.Geometry.Coordinates[0][0][1], 60, 1e-6);
}

TEST(FeatureFromStrings, ReadsCellsByTheirFieldsTypes) {
  const CollectionPtr col = fixture::CollectionWith(
      {{"name"}, {"count", "Integer"}, {"area", "Double"}, {"photo", "Blob"}, {"rows", "Table"}});
  const auto read = [&](const TextList& columns, const TextList& cells) {
    return FeatureFromStrings(*col, columns, cells);
  };

  // Columns may come in any order, and Y precedes X here. There are eight columns but seven cells,
  // so "short" becomes null. The cell of the Table field is left out of the attributes, and "2"
  // under a Double field must become 2.0, not the integer 2.
  ASSERT_OK_AND_ASSIGN(const AnyFeature feature,
                       read({"Y", "name", "X", "count", "area", "photo", "rows", "short"},
                            {"20", "Lia", "10", "-3", "2", "", "x"}));
  EXPECT_EQ(
      feature.Attributes,
      (ValueMap{
          {"name", "Lia"}, {"count", -3}, {"area", 2.0}, {"photo", nullptr}, {"short", nullptr}}));
  EXPECT_EQ(feature.Geometry, (geometry::AnyGeometry{.X = 10, .Y = 20, .SpatialReference{25833}}));

  // Only a surplus of cells is an error; a shortage is filled with nulls.
  EXPECT_THAT(read({"name"}, {"a", "b"}), FailsWith("bad input"));
  EXPECT_THAT(read({"X"}, {"øst"}), FailsWith("ugyldig geometri øst: "));
  // Column names are case sensitive, so "x" is no coordinate, and an empty cell does not excuse an
  // unknown column.
  EXPECT_THAT(read({"x"}, {""}), FailsWith("ukjent kolonne 'x'"));
  EXPECT_THAT(read({"count"}, {"2.5"}), FailsWith("ugyldig heltall '2.5': "));
  EXPECT_THAT(read({"area"}, {"2,5"}), FailsWith("ugyldig flyttall '2,5': "));
  // Number parsers commonly accept NaN and inf, so these two check that they are refused all the
  // same.
  EXPECT_THAT(read({"X"}, {"NaN"}), FailsWith("ugyldig geometri NaN: "));
  EXPECT_THAT(read({"area"}, {"inf"}), FailsWith("ugyldig flyttall 'inf': "));
  EXPECT_THAT(read({"photo"}, {"a"}), FailsWith("(blob for kolonne photo)"));
}

}  // namespace
}  // namespace ovra::model
