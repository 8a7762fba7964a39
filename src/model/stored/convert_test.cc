#include "model/stored/convert.h"

#include <thread>

#include "geo/geometry/wkb.h"
#include "model/messages/values.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::model {
namespace {

using geometry::MarshalWkb;
using geometry::Point;
using testing::ElementsAre;
using testing::HasSubstr;

CollectionPtr Stands() {
  featurelayer::FeatureLayerInfo layer = fixture::LayerWith({{"name"}, {"area", "Double"}});
  layer.DisplayField = "name";
  layer.SubTitle = "{{area}} daa";
  return fixture::CollectionOf(layer);
}

class StoredRows : public testing::Test {
 protected:
  // As the store has it: without entries for the attributes that have no value.
  DBFeature Row(const std::string& global_id, const ValueMap& attributes,
                const std::string& wkb = "", const std::string& client_id = "") const {
    return {{.GeometryId = 7,
             .GlobalId = global_id,
             .GeomBytes = wkb,
             .StyleId = 2,
             .ClientId = client_id},
            PBFieldsFromMap(attributes, col_->Fields).value()};
  }

  const CollectionPtr col_ = Stands();
};

TEST_F(StoredRows, BecomeMessagesWithEveryFieldAndTheirTitles) {
  const PBSlimFeatures features = DbFeaturesToPBFeatures(
      *col_, {Row("a", {{"_globalId", "a"}, {"name", "Lia"}, {"area", 2.5}}, "wkb"),
              Row("b", {{"_globalId", "b"}})});
  ASSERT_EQ(features.size(), 2);
  EXPECT_EQ(features[0].geometry().geometryid(), 7);
  EXPECT_EQ(features[0].geometry().geom(), "wkb");
  EXPECT_EQ(features[0].geometry().styleid(), 2);
  EXPECT_EQ(features[0].title(), "Lia");
  EXPECT_EQ(features[0].subtitle(), "2.50 daa");
  EXPECT_EQ(features[1].title(), "Stand");

  std::vector<int> ids;
  for (const pb::PBValue& entry : features[1].values().values()) ids.push_back(entry.fieldid());
  EXPECT_THAT(ids, ElementsAre(3, 1, 2));
}

TEST_F(StoredRows, WithTwoGlobalIdsOrWithoutOneInTheirValuesAreRepairedAndConverted) {
  const fixture::LogCapture log;
  const PBSlimFeatures features =
      DbFeaturesToPBFeatures(*col_, {Row("a", {{"_globalId", "x"}}), Row("none", {}),
                                     Row("unnamed", {{"name", "Kari Nordmann"}})});
  std::vector<std::string> ids;
  for (const pb::PBSlimFeature& feature : features) {
    ids.push_back(feature.geometry().globalid());
    EXPECT_EQ(fixture::StoredValue(*col_, feature.values(), "_globalId"), ids.back());
  }
  EXPECT_THAT(ids, ElementsAre("a", "none", "unnamed"));
  EXPECT_EQ(features[2].title(), "Kari Nordmann");
  EXPECT_THAT(log.Text(), HasSubstr("not equal to geom globalid 'x' != 'a'"));
  // The values may name people: the lines show the ids and how many values there are.
  EXPECT_THAT(log.Text(),
              HasSubstr("Unable to get globalId from values for feature {7 unnamed 1 values}"));
  EXPECT_THAT(log.Text(), testing::Not(HasSubstr("Nordmann")));
}

TEST_F(StoredRows, WithoutAUsableGlobalIdOrWithARepeatedOneAreLeftOut) {
  const fixture::LogCapture log;
  const PBSlimFeatures features = DbFeaturesToPBFeatures(
      *col_, {Row("", {{"_globalId", "x"}}), Row("a", {{"_globalId", "a"}, {"name", "first"}}),
              Row("a", {{"_globalId", "a"}, {"name", "Ola Nordmann"}}, "", "4791234567_ab12"),
              Row("a", {{"_globalId", "repaired"}})});
  ASSERT_EQ(features.size(), 1);
  EXPECT_EQ(features[0].title(), "first");
  EXPECT_THAT(log.Text(), HasSubstr(R"("GlobalId":"a","StyleId":2,"Values":"2 values")"));
  // Nor the whole client id, which begins with the user's phone number.
  EXPECT_THAT(log.Text(), HasSubstr(R"({"ClientId":"*_ab12","GeometryId":7,)"));
  EXPECT_THAT(log.Text(), testing::Not(HasSubstr("Nordmann")));
  EXPECT_THAT(log.Text(), testing::Not(HasSubstr("4791234567")));
  EXPECT_THAT(log.Text(), HasSubstr("Unable to set geometry globalId to attributes globalId"));
  EXPECT_THAT(log.Lines(),
              testing::Contains("WARN Object with globalId a seen before, skipping this").Times(2));
}

TEST_F(StoredRows, ComeBackFromMessagesWithTheirGeometryDecoded) {
  const pb::PBSlimFeature json =
      ToPbSlimAgs(Row("a", {{"name", "Lia"}}, MarshalWkb(Point{1, 2})), /*to_4326=*/false);
  EXPECT_THAT(json.geometry().geom(), testing::StartsWith(R"({"x":1,"y":2,)"));

  const DBFeature row = ToDB(json, "client");
  EXPECT_EQ(row.Geometry.ClientId, "client");
  EXPECT_EQ(*row.Geometry.Geometry(), (Point{1, 2}));
  EXPECT_TRUE(ProtoEquals(ToSlim({row}).at(0), json));

  const fixture::LogCapture log;
  EXPECT_EQ(ToDbFeature(json).Geometry.Geometry(), nullptr);
  EXPECT_THAT(log.Text(), HasSubstr("ERROR DBGeometry unable to unmarshal geom [123 34 120"));
}

TEST_F(StoredRows, BecomeTheArcGisFeatureOfTheirGeometrysKind) {
  const geometry::LineString line{{{0, 0}, {1, 1}}};
  const geometry::Polygon polygon{{{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}};
  const DBFeatures rows = {
      Row("a", {{"name", "Lia"}}),
      Row("b", {}, MarshalWkb(Point{500000, 6651411.2})),
      Row("c", {}, MarshalWkb(geometry::MultiLineString{{line}})),
      Row("d", {}, MarshalWkb(polygon)),
      Row("e", {}, MarshalWkb(geometry::MultiPolygon{{polygon, polygon}})),
  };
  const AttributeIdMaps maps(col_->Fields);
  for (const Features& features : {AgsFeaturesFromDbFeatures(rows, maps).value(),
                                   AgsFeaturesFromFeatures(ToSlim(rows), maps).value()}) {
    ASSERT_EQ(features.size(), 5);
    EXPECT_EQ(features[0].As<AttributeFeature>()->Attributes, (ValueMap{{"name", "Lia"}}));
    EXPECT_EQ(features[1].As<PointFeature>()->Geometry.X, 500000);
    EXPECT_EQ(features[2].As<PolylineFeature>()->Geometry.Paths.size(), 1);
    EXPECT_EQ(features[3].As<PolygonFeature>()->Geometry.Rings.size(), 1);
    EXPECT_EQ(features[4].As<PolygonFeature>()->Geometry.Rings.size(), 2);
  }
  EXPECT_EQ(ToAgsAnyGeometryString(rows[0], false), "");
  EXPECT_THAT(ToAgsAnyGeometryString(rows[2], false), HasSubstr(R"("paths":[[[0,0],[1,1]]])"));
  EXPECT_NEAR(ToAgsAnyGeometry(rows[1], true)->Y, 60, 1e-5);

  const DBFeature odd = Row("f", {{"name", "Kari Nordmann"}}, MarshalWkb(line));
  EXPECT_THAT(AgsFeaturesFromDbFeatures({rows[0], odd}, maps), FailsWith("unknown geometry type"));
  const fixture::LogCapture log;
  EXPECT_EQ(ToAgsAnyGeometry(odd, false), std::nullopt);
  EXPECT_THAT(log.Text(), HasSubstr("for feature {7 f 1 values}"));
  EXPECT_THAT(log.Text(), testing::Not(HasSubstr("Nordmann")));
}

TEST_F(StoredRows, DecodeOneGeometryForAllThreadsAndCopies) {
  const DBFeature row = Row("a", {}, MarshalWkb(Point{1, 2}));
  std::vector<const geometry::Geometry*> seen(4);
  {
    std::vector<std::jthread> readers;
    for (auto& slot : seen) readers.emplace_back([&] { slot = row.Geometry.Geometry(); });
  }
  const DBFeature copy = row;
  ASSERT_NE(copy.Geometry.Geometry(), nullptr);
  EXPECT_THAT(seen, testing::Each(copy.Geometry.Geometry()));
}

TEST_F(StoredRows, DecodeForOneCallerWhatTheyDoNotHoldDecoded) {
  const DBFeature row = Row("a", {}, MarshalWkb(Point{1, 2}));
  const auto first = row.Geometry.GeometryNotKept();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first, (Point{1, 2}));
  EXPECT_NE(row.Geometry.GeometryNotKept(), first);
  const geometry::Geometry* kept = row.Geometry.Geometry();
  EXPECT_EQ(row.Geometry.GeometryNotKept().get(), kept);

  // Decoded from ArcGIS JSON, which the bytes still are.
  const DBFeature saved = ToDB(ToPbSlimAgs(row, /*to_4326=*/false), "client");
  EXPECT_EQ(*saved.Geometry.GeometryNotKept(), (Point{1, 2}));
  EXPECT_EQ(Row("b", {}).Geometry.GeometryNotKept(), nullptr);
}

TEST_F(StoredRows, AreFilteredByGlobalIdAndByAttribute) {
  const DBFeatures rows = {Row("a", {{"area", 2.0}}), Row("b", {{"area", 3.0}}), Row("c", {})};
  const auto ids = [](const DBFeatures& kept) {
    std::string text;
    for (const DBFeature& row : kept) text += row.Geometry.GlobalId;
    return text;
  };
  EXPECT_EQ(ids(FilterByGlobalID(rows, {rows[2], rows[0], rows[2]})), "acc");
  EXPECT_EQ(ids(FilterDbFeatures(*col_, rows, "area", "3")), "b");
}

}  // namespace
}  // namespace ovra::model
