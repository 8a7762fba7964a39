/*
 * Checks how geometry bytes, which hold either JSON or WKB, are parsed, rewritten to JSON,
 * buffered, measured, filtered and merged. Small builders make squares, wrap bytes in messages and
 * collect those in feature lists. The bytes 1 and 2 recur as input that does not parse, and an
 * empty string as a feature without a shape: Filter passes over the second but fails on the first.
 */
#include "model/messages/geometries.h"

#include <cmath>

#include "base/error/kinds.h"
#include "geo/geometry/measure.h"
#include "geo/geometry/wkb.h"
#include "model/messages/areas.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::model {
namespace {

using geometry::MarshalWkb;
using geometry::MultiPolygon;
using geometry::Point;
using geometry::Polygon;
using geometry::Ring;
using testing::HasSubstr;

// The leading space matters: JSON has to be recognised behind white space too.
constexpr char kJsonPoint[] = R"( {"x": 500000, "y": 6651411.2})";

// Runs counter-clockwise from the lower left corner and repeats it to close the ring. The reversal
// test below relies on this direction.
Ring Square(double x, double y, double side) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
}

std::string SquareWkb(double x, double y, double side) {
  return MarshalWkb(MultiPolygon{{Polygon{{Square(x, y, side)}}}});
}

pb::PBGeometry Message(const std::string& bytes) {
  pb::PBGeometry message;
  message.set_geom(bytes);
  return message;
}

// An empty string still gives its feature a geometry message, unlike a bare add_features(), after
// which has_geometry() is false.
pb::PBFeatures ListOf(const std::vector<std::string>& geometries) {
  pb::PBFeatures list;
  for (const std::string& bytes : geometries) {
    *list.add_features()->mutable_geometry() = Message(bytes);
  }
  return list;
}

TEST(ParsePBGeometryBytes, TellsJsonFromWkbAndEmptyFromBroken) {
  const Point point{500000, 6651411.2};
  for (const std::string& bytes : {std::string(kJsonPoint), MarshalWkb(point)}) {
    ASSERT_OK_AND_ASSIGN(const ParsedGeometry parsed, ParsePBGeometryBytes(bytes));
    EXPECT_EQ(parsed.geom, point);
    EXPECT_EQ(parsed.wkb, MarshalWkb(point));
  }
  EXPECT_TRUE(ParsePBGeometryBytes("").error().As<EmptyResult>());
  EXPECT_TRUE(PBGeometryBytesToAgsJSON("", false).error().As<EmptyResult>());
  EXPECT_THAT(ParsePBGeometryBytes("\1\2"), FailsWith("unmarshal WKB geometry: "));
}

TEST(ToAGS, RewritesWhatItCanAndKeepsTheRest) {
  pb::PBFeatureGroups groups;
  pb::PBFeatures& list = *groups.add_groups();
  list = ListOf({MarshalWkb(Point{1, 2}), kJsonPoint, "\1\2", ""});
  list.add_features();

  const fixture::LogCapture log;
  ConvertAllGeometriesToAGS(groups, false);
  EXPECT_THAT(list.features(0).geometry().geom(), testing::StartsWith(R"({"x":1,"y":2,)"));
  EXPECT_EQ(list.features(1).geometry().geom(), kJsonPoint);
  EXPECT_EQ(list.features(2).geometry().geom(), "\1\2");
  EXPECT_FALSE(list.features(4).has_geometry());
  // Exactly one line: the empty geometry and the missing one are passed over in silence.
  EXPECT_THAT(log.Lines(),
              testing::ElementsAre(HasSubstr("ERROR Unable to convert geom bytes [1 2] to ags")));

  ToAGS(list, true);
  EXPECT_THAT(list.features(1).geometry().geom(), HasSubstr(R"("wkid":4326)"));
}

TEST(ToPolygonGeometry, BuffersEveryKindOfGeometry) {
  const auto extent = [](const std::string& wkb, double buffer) {
    const auto polygon = ToPolygonGeometry(Message(wkb), buffer).value().value();
    return ToString(*geometry::ExtentForCoordinateList(polygon.Rings, 0));
  };
  // The extent lists largest x, smallest x, largest y and smallest y, rounded outwards: 1000.4
  // with buffer 10 spans 990.4 to 1010.4, hence 990 and 1011.
  EXPECT_EQ(extent(MarshalWkb(Point{1000.4, 2000.6}), 10), "{1011 990 2011 1990 {0 0}}");
  EXPECT_EQ(extent(MarshalWkb(Point{-32000.5, 2000}), 10), "{-31990 -32011 2010 1990 {0 0}}");
  const std::string line = MarshalWkb(geometry::LineString{{{10, 10}, {20, 10}}});
  // A line grows sideways, here to y 8 and 12, but not past its ends.
  EXPECT_EQ(extent(line, 2), "{20 10 12 8 {0 0}}");
  EXPECT_EQ(extent(SquareWkb(10, 10, 10), 0), "{20 10 20 10 {0 0}}");
  EXPECT_EQ(extent(SquareWkb(10, 10, 10), 2), "{22 8 22 8 {0 0}}");

  // No geometry is a success without a polygon, while a line without a buffer covers nothing and
  // is an EmptyResult.
  EXPECT_EQ(ToPolygonGeometry({}, 1).value(), std::nullopt);
  EXPECT_TRUE(ToPolygonGeometry(Message(line), 0).error().As<EmptyResult>());
}

TEST(GeoJpg, ContainsItsEdgesUnlessItCoversNoGround) {
  pb::PBGeoJpg image;
  image.set_ytopleft(20);
  // Unset corners are 0, so this image has height but no width, and does not contain even a point
  // on its own line.
  EXPECT_FALSE(Contains(image, {0, 5}));
  image.set_xbottomright(10);
  EXPECT_TRUE(Contains(image, {10, 20}));
  EXPECT_FALSE(Contains(image, {10.1, 20}));
}

TEST(Areas, BrokenBytesFailASelectionButNotAMeasure) {
  pb::PBFeatures list = ListOf(
      {SquareWkb(10, 10, 10), SquareWkb(45, 45, 10), "", MarshalWkb(Point{90, 90}), kJsonPoint});
  ASSERT_OK_AND_ASSIGN(const auto area, ParseJson<geometry::PolygonGeometry>(R"({"rings": [
      [[0,0], [0,100], [100,100], [100,0], [0,0]],
      [[40,40], [60,40], [60,60], [40,60], [40,40]]]})"));
  // The square from 45 to 55 lies in the area's hole from 40 to 60, and the JSON point far
  // outside. That leaves the first square and the point at 90.
  ASSERT_OK_AND_ASSIGN(const PBSlimFeatures inside, Filter(list, area));
  ASSERT_EQ(inside.size(), 2);
  EXPECT_EQ(Area(inside[0]), 100);
  EXPECT_EQ(Geometry(inside[1].geometry()), (Point{90, 90}));

  *list.add_features()->mutable_geometry() = Message("\1\2");
  EXPECT_FALSE(Filter(list, area));
  EXPECT_FALSE(ToHoleLessFeatureCollection(list, 0));
  EXPECT_EQ(Area(list.features(5)), 0);
  list.add_features()->mutable_values()->add_values()->set_stringval("Kari Nordmann");
  const fixture::LogCapture log;
  EXPECT_EQ(JoinPolygonGeometries(list).polygons.size(), 2);
  EXPECT_THAT(log.Text(), HasSubstr("WARN Geometry for  is empty"));
  EXPECT_THAT(log.Text(), testing::Not(HasSubstr("Nordmann")));
}

std::vector<Polygon> HoleLess(const pb::PBFeatures& list, int64_t max_points) {
  const auto collection = ToHoleLessFeatureCollection(list, max_points).value();
  EXPECT_EQ(collection.features.size(), 1);
  return collection.features.at(0).geometry->As<MultiPolygon>()->polygons;
}

TEST(ToHoleLessFeatureCollection, KeepsReversedOutlinesInDegrees) {
  const Polygon holed{{Square(500000, 6651411.2, 100), Square(500010, 6651420, 10)}};
  const auto polygons = HoleLess(
      ListOf({MarshalWkb(geometry::GeometryCollection{{Point{1, 2}, holed}}), kJsonPoint}), 0);
  ASSERT_EQ(polygons.size(), 1);
  ASSERT_EQ(polygons[0].rings.size(), 1);
  // The input goes east first and the reversed output north first, so its second point is 100 m
  // up, about 0.0009 degrees.
  EXPECT_EQ(polygons[0].rings[0][0], (Point{15, 60}));
  EXPECT_EQ(polygons[0].rings[0][1], (Point{15, 60.0009}));
}

TEST(ToHoleLessFeatureCollection, SharesThePointsOutButLeavesEveryRingThree) {
  Ring circle;
  for (int i = 0; i < 600; ++i) {
    circle.push_back({500000 + 900 * std::cos(i / 100.0), 6650000 + 900 * std::sin(i / 100.0)});
  }
  const std::string wkb = MarshalWkb(Polygon{{circle}});
  // Three rings share max_points: 1000 / 3 gives 333, while 4 / 3 gives 1 and is raised to the
  // three points that a ring needs. 0 sets no limit.
  const std::pair<int64_t, size_t> cases[] = {{0, 600}, {1800, 600}, {1000, 333}, {4, 3}, {2, 3}};
  for (const auto& [max_points, per_ring] : cases) {
    for (const Polygon& polygon : HoleLess(ListOf({wkb, wkb, wkb}), max_points)) {
      EXPECT_EQ(polygon.rings[0].size(), per_ring) << max_points;
    }
  }
}

}  // namespace
}  // namespace ovra::model
