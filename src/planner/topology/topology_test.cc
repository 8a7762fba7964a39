#include "planner/topology/topology.h"

#include <gmock/gmock.h>

#include <random>
#include <thread>

#include "base/error/kinds.h"
#include "geo/geometry/encoding.h"
#include "model/stored/convert.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

using geometry::PointList;
using ::testing::HasSubstr;

constexpr char kHarvest[] = "UMPTommerdrift";

geometry::Geometry Shape(std::vector<geometry::Ring> rings) {
  return geometry::MultiPolygon{{geometry::Polygon{std::move(rings)}}};
}

geometry::Ring Box(double x, double y, double w, double h) {
  return {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}};
}

TEST(ValidateTest, RingsAndPolygonsNameWhatIsWrong) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    PointList ring;
    std::string error;  // Empty for a valid ring.
  } kRings[] = {
      {{{0, 0}, {0, 1}, {1, 0}}, ""},  // Closed before checking.
      {{{0, 0}, {0, 1}, {0, 1}, {1, 0}, {0, 0}}, ""},
      {{{0, 0}, {0, 1}, {0, 0}}, "ringen har for få punkter"},
      {{}, "ringen har for få punkter"},
      {{{0, 0}, {0, 1}, {1, nan}, {0, 0}}, "punkt 2 har ugyldige koordinater"},
      {{{0, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}, "selvkryss mellom segment 0-1 og 2-3"},
      // A spike that runs back along itself touches its own earlier segment.
      {{{0, 0}, {0, 2}, {1, 2}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}}, "selvkryss mellom segment"},
  };
  for (const auto& test : kRings) {
    const Status valid = validateSimpleRing(test.ring);
    if (test.error.empty()) {
      EXPECT_OK(valid);
    } else {
      EXPECT_THAT(valid, FailsWith(test.error));
    }
  }

  const geometry::PolygonGeometry hole{
      .Rings = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}}};
  EXPECT_OK(validateMergedPolygon(hole));
  const geometry::PolygonGeometry touching{
      .Rings = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}}};
  EXPECT_THAT(validateMergedPolygon(touching), FailsWith("ring 1 krysser ring 2"));
  EXPECT_THAT(validateMergedPolygon({}), FailsWith(""));
  const geometry::PolygonGeometry bow{.Rings = {{{0, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}}};
  EXPECT_THAT(validateMergedPolygon(bow), FailsWith("ring 1: selvkryss mellom segment"));

  const std::vector<geometry::PolygonGeometry> polygons{hole, bow};
  EXPECT_THAT(validateMergedPolygons(polygons, std::vector<FeatureLabel>{{"Teig (g-1)", "g-1"}}),
              FailsWith("flate 2 ville fått ugyldig geometri: ring 1: selvkryss"));
  const Status named = validateMergedPolygons(
      polygons, std::vector<FeatureLabel>{{"a", "a"}, {.shown = "Teig", .logged = ""}});
  EXPECT_THAT(named, FailsWith("Teig ville fått ugyldig geometri"));
  EXPECT_THAT(LogTextOf(named.error()), ::testing::StartsWith("flate 2 ville fått"));
}

TEST(ValidateTest, RandomRingsFailClearlyOrPass) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-5, 5);
  std::uniform_int_distribution<int> length(0, 9);
  const double odd[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), 1e308};
  for (int round = 0; round < 300; ++round) {
    std::vector<geometry::PolygonGeometry> polygons(3);
    for (auto& polygon : polygons) {
      polygon.Rings.resize(length(random) % 3);
      for (auto& ring : polygon.Rings) {
        for (int i = length(random); i > 0; --i) {
          geometry::Position point{coordinate(random), coordinate(random)};
          if (length(random) == 0) point[1] = odd[round % 3];
          if (length(random) == 1) point = {coordinate(random)};
          ring.push_back(point);
        }
      }
    }
    const Result<MergeChoice> merged = mergePolygonsWithValidFallback(polygons, {});
    if (!merged) {
      EXPECT_THAT(merged.error().text(), HasSubstr("fiks topologi ga ugyldig geometri"));
    } else {
      EXPECT_EQ(merged->polygons.size(), polygons.size());
      EXPECT_OK(validateMergedPolygons(merged->polygons, {}));
    }
  }
}

class MergeTest : public ::testing::Test {
 protected:
  MergeTest() { EXPECT_OK(app_.Open(kHarvest)->db().CreateAttributeIndexForFieldName("_headId")); }

  void Put(const std::string& id, const std::string& head_id, const geometry::Geometry& geom,
           const std::string& name = "") {
    ValueMap attributes{{"_headId", head_id}};
    if (!name.empty()) attributes["name"] = name;
    app_.Put(kHarvest, id, std::move(attributes), geom);
  }
  geometry::PolygonGeometry Stored(const std::string& id) {
    const auto row = app_.Feature(kHarvest, id);
    EXPECT_TRUE(row.has_value());
    const auto* shape = std::get_if<geometry::MultiPolygon>(&row->Geometry.Geometry()->shape());
    EXPECT_NE(shape, nullptr);
    return geometry::NewAgsPolygonGeometryFromMultiGeom(*shape);
  }
  // The collection updates that reached the host, as (collection, count).
  std::vector<std::pair<std::string, int64_t>> Updates() {
    std::vector<std::pair<std::string, int64_t>> updates;
    for (const pb::PBCallback& event : app_.events().Take()) {
      if (!event.has_synccollectionupdate()) continue;
      updates.emplace_back(event.synccollectionupdate().collectionname(),
                           event.synccollectionupdate().numupdates());
    }
    return updates;
  }

  fixture::PlannerApp app_;
};

TEST_F(MergeTest, SnapsAGapAndUndoesIt) {
  // A gap of half a metre between two stands.
  Put("a", "h-1", Shape({Box(0, 0, 100, 100)}), "Teig");
  Put("b", "h-1", Shape({Box(100.5, 0, 100, 100)}));
  Put("c", "h-2", Shape({Box(100.5, 200, 100, 100)}));
  const auto before_a = Stored("a"), before_b = Stored("b"), before_c = Stored("c");
  Updates();

  EXPECT_EQ(GetMergePolygonsDistance(app_.env(), "h-1"), 2.0);
  const BoolResult merged = MergePolygons(app_.env(), app_.state(), "h-1");
  ASSERT_TRUE(merged.Success) << merged.Failure;
  EXPECT_EQ(GetMergePolygonsUndos(app_.env(), "h-1"), 1);
  EXPECT_THAT(Updates(), ::testing::Contains(std::pair<std::string, int64_t>(kHarvest, 2)));

  // The two now share their border, and the other order's stand is as it was.
  const auto after_a = Stored("a"), after_b = Stored("b");
  EXPECT_NE(after_a, before_a);
  EXPECT_NE(after_b, before_b);
  double east_of_a = 0, west_of_b = 1e9;
  for (const auto& p : after_a.Rings[0]) east_of_a = std::max(east_of_a, p[0]);
  for (const auto& p : after_b.Rings[0]) west_of_b = std::min(west_of_b, p[0]);
  EXPECT_EQ(east_of_a, west_of_b);
  EXPECT_EQ(Stored("c"), before_c);
  EXPECT_EQ(app_.Stored(kHarvest, "a", "name").String(), "Teig");

  const BoolResult undone = UndoMergePolygons(app_.env(), app_.state());
  ASSERT_TRUE(undone.Success) << undone.Failure;
  EXPECT_EQ(Stored("a"), before_a);
  EXPECT_EQ(Stored("b"), before_b);
  EXPECT_EQ(app_.Stored(kHarvest, "a", "_headId").String(), "h-1");
  EXPECT_EQ(GetMergePolygonsUndos(app_.env(), "h-1"), 0);
  EXPECT_EQ(UndoMergePolygons(app_.env(), app_.state()).Failure, "nothing to undo");
}

// The user sees the stand by the name they gave it; the log names it by its global id alone.
TEST_F(MergeTest, InvalidAtEveryDistanceWritesNothing) {
  Put("a", "h-1", Shape({Box(0, 0, 100, 100)}));
  Put("bow", "h-1", Shape({{{200, 0}, {300, 100}, {300, 0}, {200, 100}, {200, 0}}}),
      "Myr ved Ola Nordmanns hytte");
  const auto before = Stored("a");
  Updates();

  const fixture::LogCapture log;
  const BoolResult merged = MergePolygons(app_.env(), app_.state(), "h-1");
  EXPECT_FALSE(merged.Success);
  const std::string nested =
      " ville fått ugyldig geometri: ring 1: selvkryss mellom segment 1-2 og 3-4";
  EXPECT_EQ(merged.Failure,
            "fiks topologi ga ugyldig geometri for alle avstander: maxDist 1.0: "
            "Myr ved Ola Nordmanns hytte (bow)" +
                nested);
  EXPECT_THAT(log.Lines(),
              ::testing::Contains("ERROR fiks topologi ga ugyldig geometri for alle avstander: "
                                  "maxDist 1.0: bow" +
                                  nested));
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("Nordmann")));
  EXPECT_EQ(Stored("a"), before);
  EXPECT_EQ(GetMergePolygonsUndos(app_.env(), "h-1"), 0);
  EXPECT_TRUE(Updates().empty());
}

TEST_F(MergeTest, AnEmptyOrderAndAnotherOrder) {
  ASSERT_TRUE(MergePolygons(app_.env(), app_.state(), "h-none").Success);
  EXPECT_THAT(Updates(), ::testing::Contains(std::pair<std::string, int64_t>(kHarvest, 0)));
  ASSERT_TRUE(MergePolygons(app_.env(), app_.state(), "h-none").Success);
  EXPECT_EQ(GetMergePolygonsUndos(app_.env(), ""), 2);  // Still the first order it was asked of.
  // Another order empties the list.
  GetMergePolygonsDistance(app_.env(), "h-other");
  EXPECT_EQ(UndoMergePolygons(app_.env(), app_.state()).Failure, "nothing to undo");
}

TEST_F(MergeTest, ABlankOrderIdMergesNoPolygonsOfNoOrder) {
  // Stands that no order holds yet, half a metre apart.
  Put("a", "", Shape({Box(0, 0, 100, 100)}));
  Put("b", "", Shape({Box(100.5, 0, 100, 100)}));
  const auto before_a = Stored("a"), before_b = Stored("b");
  for (const std::string order_id : {"", " "}) {
    EXPECT_FALSE(MergePolygons(app_.env(), app_.state(), order_id).Success) << order_id;
  }
  EXPECT_EQ(Stored("a"), before_a);
  EXPECT_EQ(Stored("b"), before_b);
  EXPECT_EQ(GetMergePolygonsUndos(app_.env(), ""), 0);
}

// The merge changed the borders only: what was changed since, the stand's name here, stays.
TEST_F(MergeTest, AnUndoRestoresTheBordersAndKeepsLaterChanges) {
  Put("a", "h-1", Shape({Box(0, 0, 100, 100)}), "Teig");
  Put("b", "h-1", Shape({Box(100.5, 0, 100, 100)}));
  const auto before_a = Stored("a"), before_b = Stored("b");
  ASSERT_TRUE(MergePolygons(app_.env(), app_.state(), "h-1").Success);
  ASSERT_OK(app_.Open(kHarvest)->db().SetValueForKey("a", "name", Value("Teig ved bekken")));

  const BoolResult undone = UndoMergePolygons(app_.env(), app_.state());
  ASSERT_TRUE(undone.Success) << undone.Failure;
  EXPECT_EQ(Stored("a"), before_a);
  EXPECT_EQ(Stored("b"), before_b);
  EXPECT_EQ(app_.Stored(kHarvest, "a", "name").String(), "Teig ved bekken");
  EXPECT_EQ(app_.Stored(kHarvest, "a", "_headId").String(), "h-1");
}

TEST_F(MergeTest, AFailedUndoKeepsItsEntry) {
  Put("a", "h-1", Shape({Box(0, 0, 100, 100)}));
  Put("b", "h-1", Shape({Box(100.5, 0, 100, 100)}));
  const auto before_a = Stored("a");
  ASSERT_TRUE(MergePolygons(app_.env(), app_.state(), "h-1").Success);
  // An entry whose second feature cannot be restored.
  model::Features broken = app_.env().mergeUndos().Latest()->features;
  broken.insert(broken.begin() + 1, model::AttributeFeature{});
  app_.env().mergeUndos().Push(broken);

  const BoolResult undone = UndoMergePolygons(app_.env(), app_.state());
  EXPECT_THAT(undone.Failure, HasSubstr("Missing global id field"));
  EXPECT_EQ(app_.env().mergeUndos().Size(), 2u);
  EXPECT_EQ(Stored("a"), before_a);  // Restored before the failure.
}

TEST_F(MergeTest, TwoOrdersAtOnce) {
  for (int i = 0; i < 2; ++i) {
    const std::string head = "h-" + std::to_string(i);
    const double y = 1000.0 * i;
    Put(head + "a", head, Shape({Box(0, y, 100, 100)}));
    Put(head + "b", head, Shape({Box(101, y, 100, 100)}));
  }
  std::vector<BoolResult> results(2);
  {
    std::jthread first([&] { results[0] = MergePolygons(app_.env(), app_.state(), "h-0"); });
    std::jthread second([&] { results[1] = MergePolygons(app_.env(), app_.state(), "h-1"); });
  }
  EXPECT_TRUE(results[0].Success) << results[0].Failure;
  EXPECT_TRUE(results[1].Success) << results[1].Failure;
  EXPECT_EQ(app_.env().mergeUndos().Size(), 2u);
  EXPECT_TRUE(UndoMergePolygons(app_.env(), app_.state()).Success);
  EXPECT_TRUE(UndoMergePolygons(app_.env(), app_.state()).Success);
  EXPECT_EQ(Stored("h-0b").Rings[0][0][0], 101);
  EXPECT_EQ(Stored("h-1b").Rings[0][0][0], 101);
}

TEST_F(MergeTest, WithoutTheCollection) {
  ASSERT_OK(app_.app().dbs().RemoveSyncDatabase(kHarvest));
  EXPECT_THAT(MergePolygons(app_.env(), app_.state(), "h-1").Failure,
              HasSubstr("db for 'UMPTommerdrift' not found"));
  EXPECT_THAT(UndoMergePolygons(app_.env(), app_.state()).Failure,
              HasSubstr("db for 'UMPTommerdrift' not found"));
}

TEST(MergeEmptyStateTest, FailsClearly) {
  PlannerEnv env(nullptr);
  const auto empty = std::make_shared<PlannerState>();
  EXPECT_EQ(MergePolygons(env, empty, "h-1").Failure, "no sync databases");
  EXPECT_EQ(UndoMergePolygons(env, empty).Failure, "no sync databases");
  EXPECT_EQ(env.mergeUndos().Size(), 0u);
}

}  // namespace
}  // namespace ovra::planner
