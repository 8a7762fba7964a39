/*
 * Checks how rows become typed records, with a collection of one field per kind and one record
 * type to receive them. The tests build protobuf features or stored rows from attribute maps, read
 * them through the StructForFeature and list functions, and compare the members. Between them they
 * pin what happens to unknown fields, tables, repeated entries, entries of the wrong kind, numbers
 * that are not finite, and values that do not fit. Where a log line is part of the behaviour, a
 * capture is opened before the read.
 */
#include "store/typed/typed_records.h"

#include <limits>

#include "geo/geometry/wkb.h"
#include "model/collection/read_values.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::store {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Two number members differ in kind from their fields: Trees is a double fed by an Integer field,
// and Height an integer fed by a Double field. So 12.0 can fill Height, while 2.5 cannot.
struct Plot : model::ModelWithGeom {
  std::string Name;
  double Trees = 0;
  int64_t Height = 0;
  Bytes Photo;
  std::vector<std::string> Tags;
  Value Rows;
  double Area = 0;
};
// The key "name" stands against a field called "NAME", so the tests also rely on keys matching
// without regard to case.
RECORD(Plot) = {FIELD(Name, "name"),   FIELD(Trees, "trees"), FIELD(Height, "height"),
                FIELD(Photo, "photo"), FIELD(Tags, "tags"),   FIELD(Rows, "rows"),
                FIELD(Area, "area")};

class TypedRecordsTest : public ::testing::Test {
 protected:
  // The feature gets no geometry here; a test that needs one sets it afterwards.
  pb::PBSlimFeature FeatureWith(const ValueMap& attributes) const {
    pb::PBSlimFeature feature;
    *feature.mutable_values() = fixture::ValuesOf(*col_, attributes);
    return feature;
  }

  const model::CollectionPtr col_ = fixture::CollectionWith({{"NAME"},
                                                             {"trees", "Integer"},
                                                             {"height", "Double"},
                                                             {"photo", "Blob"},
                                                             {"tags", "StringList"},
                                                             {"rows", "Table"},
                                                             {"area", "Double"}});
  const geometry::Geometry point_ = geometry::Point{1, 2};
};

TEST_F(TypedRecordsTest, FillsMembersByKeyAndSetsTheGeometry) {
  pb::PBSlimFeature feature = FeatureWith({{"NAME", "Lia"},
                                           {"trees", 5},
                                           {"height", 12.0},
                                           {"photo", Bytes{"\xff\x01"}},
                                           {"tags", TextList{"a", "b"}},
                                           {"rows", ValueMap{{"rows", ValueList{}}}}});
  // An entry with only a field id, and one that the collection does not know. It is logged and
  // skipped, and the rest of the record is still read.
  feature.mutable_values()->add_values()->set_fieldid(77);
  feature.mutable_geometry()->set_geom(geometry::MarshalWkb(point_));

  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(const Plot plot, StructForFeature<Plot>(*col_, feature));
  EXPECT_EQ(plot.Name, "Lia");
  EXPECT_EQ(plot.Trees, 5);
  EXPECT_EQ(plot.Height, 12);
  EXPECT_EQ(plot.Photo.data, "\xff\x01");
  EXPECT_THAT(plot.Tags, ElementsAre("a", "b"));
  // The row does hold a table, but ValueOfType() has no case for that kind, so the attribute is
  // never set and the member keeps its null.
  EXPECT_TRUE(plot.Rows.IsNull());
  EXPECT_EQ(plot.Geometry, point_);
  // The match is on the complete list of lines, so it also shows that the skipped table logs
  // nothing.
  EXPECT_THAT(log.Lines(), ElementsAre("ERROR Col Stand missing field 77"));
}

TEST_F(TypedRecordsTest, AnEntryOfAnotherKindGivesTheEmptyValue) {
  Plot plot;
  plot.Name = "before";
  plot.Trees = 1;
  // The text field holds the integer 7, so its stringval() is empty, and the integer field holds
  // text, so its intval() is 0. Both are set as attributes and overwrite "before" and 1; an
  // attribute left out would have kept them.
  ASSERT_OK(StructForFeature(*col_, FeatureWith({{"NAME", 7}, {"trees", "many"}}), plot));
  EXPECT_EQ(plot.Name, "");
  EXPECT_EQ(plot.Trees, 0);
  EXPECT_EQ(plot.Geometry, std::nullopt);
}

// A row from the server may hold a field twice. The record takes the first entry, which the form
// shows and edits, also when that one holds no value.
TEST_F(TypedRecordsTest, AFieldHeldTwiceFillsItsMemberFromTheFirstEntry) {
  pb::PBSlimFeature feature = FeatureWith({{"NAME", "Lia"}, {"trees", 5}});
  const pb::PBValues later = fixture::ValuesOf(*col_, {{"NAME", "Berg"}, {"trees", 9}});
  for (const pb::PBValue& entry : later.values()) {
    // Only entries that carry a value are appended, so the second batch consists of the competing
    // name and tree count.
    if (model::HoldsValue(&entry)) *feature.mutable_values()->add_values() = entry;
  }
  *feature.mutable_values()->add_values() = *model::ValueForFieldID(
      fixture::ValuesOf(*col_, {{"height", 3.0}}), col_->FieldForName("height")->fieldid());

  ASSERT_OK_AND_ASSIGN(const Plot plot, StructForFeature<Plot>(*col_, feature));
  EXPECT_EQ(plot.Name, "Lia");
  EXPECT_EQ(plot.Trees, 5);
  // FeatureWith() had already given height an entry without a value. The 3.0 comes second for the
  // same field id and is dropped, which leaves 0.
  EXPECT_EQ(plot.Height, 0);
}

TEST_F(TypedRecordsTest, AValueThatDoesNotFitFailsTheWholeList) {
  pb::PBFeatures features;
  *features.add_features() = FeatureWith({{"NAME", "Lia"}});
  // The first feature reads well alone, so the failure below comes from the one added after it.
  EXPECT_EQ(StructsForPbFeatures<Plot>(*col_, features).value().at(0).Name, "Lia");

  const fixture::LogCapture log;
  *features.add_features() =
      FeatureWith({{"NAME", "Kari Nordmann"}, {"height", 2.5}, {"trees", 3}});
  EXPECT_THAT(StructsForPbFeatures<Plot>(*col_, features), FailsWith("height"));
  // The line names the record and the error, but none of the values.
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to copy  into Plot: height"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Kari")));

  Plot partial;
  EXPECT_FALSE(StructForFeature(*col_, features.features(1), partial));
  // The failed read leaves what did fit in the caller's record. The overload that returns a Result
  // hands over only the error.
  EXPECT_EQ(partial.Trees, 3);
  // Both arguments are null here, and the collection is the one reported because it is tested
  // first.
  EXPECT_THAT(StructForFeature<Plot>(nullptr, nullptr), FailsWith("missing col"));
  EXPECT_THAT(StructForFeature<Plot>(col_.get(), nullptr), FailsWith("missing values"));
}

TEST_F(TypedRecordsTest, ANumberThatIsNoneIsLeftOut) {
  for (const double none :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    ASSERT_OK_AND_ASSIGN(
        const Plot plot,
        StructForFeature<Plot>(*col_, FeatureWith({{"NAME", "Lia"}, {"area", none}})));
    EXPECT_EQ(plot.Name, "Lia");
    // The attribute was left out, so the member keeps its initial 0 and the name beside it still
    // arrives.
    EXPECT_EQ(plot.Area, 0);
  }
}

TEST_F(TypedRecordsTest, ReadsStoredFeaturesInOrder) {
  // One row has only a geometry and the other only a value, so a mixed-up order or a geometry
  // carried over to the next record would show.
  const model::DBFeatures rows = {
      {.Geometry = {.GeomBytes = geometry::MarshalWkb(point_)}},
      {.Values = fixture::ValuesOf(*col_, {{"NAME", "Åsen"}})},
  };
  ASSERT_OK_AND_ASSIGN(const auto plots, StructsForDbFeatures<Plot>(*col_, rows));
  ASSERT_EQ(plots.size(), 2u);
  EXPECT_EQ(plots[0].Geometry, point_);
  EXPECT_EQ(plots[1].Name, "Åsen");
  EXPECT_EQ(plots[1].Geometry, std::nullopt);
}

}  // namespace
}  // namespace ovra::store
