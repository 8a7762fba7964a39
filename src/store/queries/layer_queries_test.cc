/*
 * Runs layer queries against small databases that the tests fill themselves and checks which rows
 * come back and what they carry. The point tests share one fixture of four rows, whose positions
 * and attributes are chosen so that each criterion picks a different set. Its `Selected` stops at
 * the candidates from `DbGeometriesForQuery`, while the feature queries go on to test and convert
 * each shape, so a candidate can still be missing from an answer. The remaining tests build a
 * database for each kind of collection.
 */
#include "store/queries/layer_queries.h"

#include <atomic>
#include <thread>

#include "geo/reproj/reproj.h"
#include "store/queries/selection.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/layer_database/layer_database.h"

namespace ovra::store {
namespace {

using fixture::LayerDatabase;
using geometry::Point;
using model::DBQuery;
using model::DBQueryWhere;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Metres in EPSG:25833. Rows close to this corner are found under the grid key "260_6650", and one
// at x = 265,500 under "265_6650".
constexpr double kX = 260'000;
constexpr double kY = 6'650'000;

model::CollectionPtr Layer(std::string_view kind) {
  return fixture::CollectionOf(fixture::DrawableLayer(kind));
}

// From (kX, kY) north-east.
geometry::Extent Area(double side) {
  return {.Xmax = kX + side, .Xmin = kX, .Ymax = kY + side, .Ymin = kY};
}

// A failed query gives its error text as the only id, so a mismatch shows the cause instead of an
// empty list.
template <class Feature>
std::vector<std::string> Ids(const Result<std::vector<Feature>>& features) {
  if (!features) return {features.error().text()};
  std::vector<std::string> ids;
  for (const Feature& feature : *features)
    ids.push_back(feature.Attributes.at("_globalId").AsText());
  return ids;
}

// The database is declared before the ids because members are initialised in that order and each
// `Add` needs it. Only "kind" and "age" are indexed; "owner" is stored on "d" without an index.
// Against an extent of 100 m, "b" lies exactly on the corner and "d" one metre outside.
class PointQueryTest : public ::testing::Test {
 protected:
  std::vector<std::string> Selected(const DBQuery& query) const {
    const auto rows = DbGeometriesForQuery(points_.db(), query);
    if (!rows) return {rows.error().text()};
    std::vector<std::string> ids;
    for (const model::DBGeometry& row : *rows) ids.push_back(row.GlobalId);
    return ids;
  }

  LayerDatabase points_{Layer("Point"), {"kind", "age"}};
  const int64_t a_ = points_.Add("a", {{"kind", "Gran"}, {"age", 40}}, Point{kX + 10, kY + 10});
  const int64_t b_ = points_.Add("b", {{"kind", "Furu"}, {"age", 40}}, Point{kX + 100, kY + 100});
  const int64_t c_ = points_.Add("c", {{"kind", "Gran"}, {"age", 80}}, Point{kX + 5500, kY + 10});
  const int64_t d_ = points_.Add("d", {{"kind", "Eik"}, {"owner", "Åse"}}, Point{kX + 101, kY + 1});
};

// Each step adds a criterion that outranks those already set, which stay in the query. The grid
// key finds "c" although it is outside the 200 m extent. The where-clause then matches "a" and
// "c", and the extent, which still applies to it, removes "c". A where-clause emptied of its
// conditions still outranks the key and finds nothing.
TEST_F(PointQueryTest, SelectsByTheFirstCriterionThatTheQueryHas) {
  DBQuery query;
  EXPECT_THAT(Selected(query), ElementsAre("invalid query"));
  query.ObjectIds = {"b"};
  EXPECT_THAT(Selected(query), ElementsAre("b"));
  query.ObjectIds.clear();
  query.InExtent = Area(200);
  EXPECT_THAT(Selected(query), UnorderedElementsAre("a", "b", "d"));
  query.CacheKeys = {"265_6650"};
  EXPECT_THAT(Selected(query), ElementsAre("c"));
  query.Where = DBQueryWhere{.Wheres = {{"kind", {"Gran"}}}};
  EXPECT_THAT(Selected(query), ElementsAre("a"));
  query.Where->Wheres.clear();
  EXPECT_THAT(Selected(query), IsEmpty());
}

TEST_F(PointQueryTest, ObjectIdsWithAnotherCriterionKeepOnlyItsRowsThatTheyName) {
  // The remainder is a shortened form of the geometry id, which the lookup accepts as well as the
  // full one.
  const std::string c = std::to_string(c_ % kObjectIdModulus);
  const DBQueryWhere gran{.Wheres = {{"kind", {"Gran"}}}};
  EXPECT_THAT(Selected({.ObjectIds = {c}, .Where = gran}), ElementsAre("c"));
  EXPECT_THAT(Selected({.ObjectIds = {"b", "c"}, .Where = gran}), ElementsAre("c"));
  EXPECT_THAT(Selected({.ObjectIds = {c}, .InExtent = Area(200)}), IsEmpty());
  EXPECT_THAT(Selected({.ObjectIds = {"a", "d"}, .CacheKeys = {"260_6650"}}),
              UnorderedElementsAre("a", "d"));
  // An empty id is dropped before the lookup, so no ids are left to narrow the rows of the extent.
  EXPECT_THAT(Selected({.ObjectIds = {""}, .InExtent = Area(200)}),
              UnorderedElementsAre("a", "b", "d"));
}

// With a number first, "b" cannot be parsed and is skipped with a warning while the other two are
// found. With "b" first, the number is looked up as a global id, which no row has.
TEST_F(PointQueryTest, TheFirstObjectIdDecidesWhatTheIdsAre) {
  const fixture::LogCapture log;
  const std::string a = std::to_string(a_);
  const std::string short_c = std::to_string(c_ % kObjectIdModulus);
  EXPECT_THAT(Selected({.ObjectIds = {a, "b", short_c}}), UnorderedElementsAre("a", "c"));
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unknown geometry id b: "));
  EXPECT_THAT(Selected({.ObjectIds = {"b", a}}), ElementsAre("b"));
}

TEST_F(PointQueryTest, CombinesClauses) {
  const auto where = [&](std::vector<model::DBQueryWhereKV> clauses, bool is_or) {
    return Selected({.Where = DBQueryWhere{std::move(clauses), is_or}});
  };
  // The order shows how the union grows: the first clause gives "b", and the second adds "a"
  // without repeating "b".
  EXPECT_THAT(where({{"kind", {"Furu"}}, {"age", {"40"}}}, true), ElementsAre("b", "a"));
  EXPECT_THAT(where({{"kind", {"Gran", "Eik"}}, {"age", {"40"}}}, false), ElementsAre("a"));
  // An empty first clause must leave the intersection empty, even though the second one matches
  // "a" and "b".
  EXPECT_THAT(where({{"kind", {"Bjørk"}}, {"age", {"40"}}}, false), IsEmpty());
  EXPECT_THAT(where({{"_globalId", {"d", "x"}}}, false), ElementsAre("d"));
  EXPECT_THAT(where({{"owner", {"Åse"}}}, false), IsEmpty()) << "it has no index";
  // Percent signs and quotes in a value are matched as plain text.
  EXPECT_THAT(where({{"kind", {"%", "' OR 1=1 --"}}}, false), IsEmpty());
}

TEST_F(PointQueryTest, AnswersTheRowsAttributesOrAllOfThem) {
  ASSERT_OK_AND_ASSIGN(auto slim, GetPointFeaturesForDbQuery(points_.db(), {.ObjectIds = {"b"}}));
  ASSERT_EQ(slim.size(), 1u);
  EXPECT_EQ(slim[0].Attributes, (ValueMap{{"OBJECTID", b_}, {"_globalId", "b"}, {"kind", "Furu"}}));
  EXPECT_EQ(slim[0].Geometry, (geometry::PointGeometry{kX + 100, kY + 100, {25833}}));

  // "Eik" gives the row no style, so "kind" is missing from the short answer. `RowAttributes` logs
  // an error only for a point whose `StyleId` is 0 or more, so the quiet log shows that the id is
  // negative here.
  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(slim, GetPointFeaturesForDbQuery(points_.db(), {.ObjectIds = {"d"}}));
  EXPECT_EQ(slim.at(0).Attributes, (ValueMap{{"OBJECTID", d_}, {"_globalId", "d"}}));
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("ERROR")));

  ASSERT_OK_AND_ASSIGN(auto all, GetPointFeaturesForDbQuery(
                                     points_.db(), {.ObjectIds = {"d"}, .AllAttributes = true}));
  ValueMap expected = {{"_globalId", "d"}, {"kind", "Eik"}, {"owner", "Åse"}};
  ASSERT_OK_AND_ASSIGN(auto plain,
                       GetAttributeFeaturesForDbQuery(points_.db(), {.ObjectIds = {"d"}}));
  EXPECT_EQ(plain.at(0).Attributes, expected);
  EXPECT_EQ(AttributeMapForGeometryId(points_.db(), d_,
                                      model::AttributeIdMaps(points_.collection().Fields)),
            expected);
  // Attribute features carry no "OBJECTID", so it is added only for the comparison with the point
  // feature.
  expected["OBJECTID"] = d_;
  EXPECT_EQ(all.at(0).Attributes, expected);
}

TEST_F(PointQueryTest, TheExtentIncludesItsEdges) {
  EXPECT_THAT(Ids(GetPointFeaturesForDbQuery(points_.db(), {.InExtent = Area(100)})),
              UnorderedElementsAre("a", "b"));
}

// Without a where-clause the extent is converted to metres to find grid keys. With one, the stored
// bounds are not compared at all: "Gran" yields "a" and "c", and only the test of the projected
// point drops "c".
TEST_F(PointQueryTest, AnExtentInDegreesWorksWithAndWithoutAWhereClause) {
  const auto [lon, lat] = reproj::Project25833To4326(kX + 10, kY + 10);
  // The members stand in the order Xmax, Xmin, Ymax, Ymin, so each maximum comes first. The margin
  // is about 11 m northwards, and "b" is 90 m away.
  DBQuery query{.Out4326 = true,
                .InExtent = geometry::Extent{lon + 1e-4, lon - 1e-4, lat + 1e-4, lat - 1e-4}};
  EXPECT_THAT(Ids(GetPointFeaturesForDbQuery(points_.db(), query)), ElementsAre("a"));
  query.Where = DBQueryWhere{.Wheres = {{"kind", {"Gran"}}}};
  ASSERT_OK_AND_ASSIGN(const auto found, GetPointFeaturesForDbQuery(points_.db(), query));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Geometry, (geometry::PointGeometry{lon, lat, {4326}}));
}

// Saving "a" again replaces its row, so a read of rows followed by a read of attributes could
// straddle a save. Every version has an "age", so an answer without it means that the two reads
// saw different states.
TEST_F(PointQueryTest, AFeatureThatIsBeingSavedKeepsItsAttributes) {
  std::atomic<bool> done = false;
  std::thread writer([&] {
    for (int age = 1; age <= 30; ++age) points_.Add("a", {{"age", age}}, Point{kX, kY});
    done = true;
  });
  while (!done) {
    const auto found =
        GetPointFeaturesForDbQuery(points_.db(), {.ObjectIds = {"a"}, .AllAttributes = true});
    // This must not return early: destroying a thread that has not been joined ends the process.
    EXPECT_TRUE(found && found->size() == 1 && found->front().Attributes.contains("age"));
  }
  writer.join();
}

// Both measures come from the stored shape, not from the degrees in the answer. The square is 100
// m × 100 m = 10,000 m², which is 10 units of 1,000 m². The line is the hypotenuse of 150 and 200,
// which is 250 m.
TEST(LayerQueries, MeasureInMetresWhateverTheAnswersCoordinates) {
  const DBQuery query{.ObjectIds = {"a"}, .Out4326 = true, .AreaAndLength = true};
  LayerDatabase polygons(Layer("Polygon"));
  polygons.Add("a", {}, fixture::SquareAt(kX, kY, 100));
  ASSERT_OK_AND_ASSIGN(auto areas, GetFeaturesForDbQuery(polygons.db(), query));
  EXPECT_EQ(areas.at(0).GetGeometry<geometry::PolygonGeometry>()->Area, 10);
  EXPECT_EQ(areas.at(0).WKID(), 4326);

  LayerDatabase lines(Layer("Polyline"));
  lines.Add("a", {}, fixture::LineThrough({{kX, kY}, {kX + 150, kY + 200}}));
  ASSERT_OK_AND_ASSIGN(auto lengths, GetFeaturesForDbQuery(lines.db(), query));
  EXPECT_EQ(lengths.at(0).GetGeometry<geometry::PolylineGeometry>()->Length, 250);
}

TEST(LayerQueries, LeaveOutWhatMissesTheExtentOrCannotBeDrawn) {
  LayerDatabase polygons(Layer("Polygon"));
  polygons.Add("overlapping", {}, fixture::SquareAt(kX + 90, kY + 90, 50));
  polygons.Add("beside", {}, fixture::SquareAt(kX + 200, kY, 50));
  // A point in a polygon collection is skipped as a row, whereas asking the whole collection for
  // points is an error.
  polygons.Add("point", {}, Point{kX + 1, kY + 1});
  EXPECT_THAT(Ids(GetPolygonFeaturesForDbQuery(polygons.db(), {.InExtent = Area(100)})),
              ElementsAre("overlapping"));
  EXPECT_THAT(GetPointFeaturesForDbQuery(polygons.db(), {.InExtent = Area(100)}),
              FailsWith("bad geometry type"));

  LayerDatabase lines(Layer("Polyline"));
  // Both ends are outside the extent, so testing the vertices alone would miss this line.
  lines.Add("crossing", {}, fixture::LineThrough({{kX - 50, kY + 5}, {kX + 150, kY + 5}}));
  lines.Add("beside", {}, fixture::LineThrough({{kX + 200, kY}, {kX + 300, kY}}));
  // It starts inside the extent, but its last vertex is not finite.
  lines.Add("endless", {}, fixture::LineThrough({{kX, kY}, {kX + 1, kY}, {INFINITY, kY}}));
  EXPECT_THAT(Ids(GetPolylineFeaturesForDbQuery(lines.db(), {.InExtent = Area(100)})),
              ElementsAre("crossing"));
}

TEST(LayerQueries, ATableWithoutGeometryGivesAttributeFeatures) {
  model::CollectionRecord record = *Layer("Point");
  record.GeometryType = pb::UNKNOWN;
  LayerDatabase table(model::Collection::Create(record));
  // The row has no shape, so it is asked for by id: an extent test on bounds would drop it.
  table.Add("a", {{"age", 3}});
  ASSERT_OK_AND_ASSIGN(auto rows, GetFeaturesForDbQuery(table.db(), {.ObjectIds = {"a"}}));
  ASSERT_TRUE(rows.at(0).As<model::AttributeFeature>());
  EXPECT_EQ(rows[0].GetAttributes().at("age"), Value(3));
}

}  // namespace
}  // namespace ovra::store
