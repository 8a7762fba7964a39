/*
 * Runs the field-control functions against a test planner with one layer for planting reports and
 * one for their counts. The fixture publishes and opens both before each test; the tests then
 * store features with Put and read the answers back by decoding their bytes. The device's position
 * comes from a callback that is shared outside the fixture, so it is cleared at the start and set
 * only where a test needs it.
 */
#include "planner/fieldcontrol/fieldcontrol.h"

#include <gmock/gmock.h>

#include "base/value/json.h"
#include "devadav/location/location.h"
#include "model/collection/read_values.h"
#include "schema/wire/wire.h"
#include "testing/app/layers.h"
#include "testing/check/check.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

using fixture::kStands;
// Ulvmark keeps the reports of planting in its end reports.
constexpr char kReports[] = "UMSluttrapportPlanting";
// Must be kReports with "Telling" added, since the functions build the name of the count
// collection that way.
constexpr char kCounts[] = "UMSluttrapportPlantingTelling";

// Holds the planner and the helpers to publish a layer, decode an answer and read a text value
// from a feature.
class FieldControlTest : public ::testing::Test {
 protected:
  FieldControlTest() {
    // The callback is not part of app_, so one left by a test that stopped early would otherwise
    // give this test a position.
    location::SetLocationCallback(nullptr);
    // The template has the name that the setup asks for while work is ongoing. There is none for
    // completed work, so the tests that make a report pass true.
    Publish(kReports, "OvrakontrollOngoing", "esriGeometryPoint");
    Publish(kCounts, "Telling", "esriGeometryPoint");
    app_.Open(kReports);
    // The listing searches by an indexed attribute, hence the index on this field. A fatal
    // assertion can't stand in a constructor, so this is an EXPECT.
    EXPECT_OK(app_.Open(kCounts)->db().CreateAttributeIndexForFieldName("_ovrakontrollGlobalId"));
  }

  // The layer with a template of that name and its fields for field controls.
  void Publish(std::string_view collection, std::string_view template_name,
               std::string_view geometry_type) {
    // Published once the usual way first, so that opening it keeps this layer.
    app_.app().servers().PublishLayer(collection, {{"_ovrakontrollGlobalId"}});
    auto layer = fixture::AppLayer(collection, {{"_ovrakontrollGlobalId"}});
    // One name serves as type id, type name, template name and "_type" value, so a feature made
    // from the template shows in "_type" which template was used.
    const std::string types = Sprintf(
        R"({"types": [{"id": "%v", "name": "%v", "templates": [{"name": "%v",
            "prototype": {"attributes": {"_type": "%v"}}}]}]})",
        template_name, template_name, template_name, template_name);
    // A fatal assertion returns from its function, which works here because Publish returns void.
    ASSERT_OK(ReadJson(types, layer));
    layer.GeometryType = std::string(geometry_type);
    app_.sync().SetLayer(collection, layer);
  }

  // Looks at Failure first, so that a refused call shows its text in the test output.
  pb::PBFeature Decoded(const ByteResult& answer) {
    EXPECT_EQ(answer.Failure, "");
    return wire::Decode<pb::PBFeature>(answer.Bytes).value();
  }
  // Values are read through the collection's schema, so the collection must be the one the feature
  // was made for.
  std::string Text(std::string_view collection, const pb::PBFeature& feature,
                   std::string_view name) {
    const auto col = app_.Open(collection)->db().GetTheCollection().value();
    return model::StringValueForAttrNameNoErr(*col, feature.values(), name);
  }

  fixture::PlannerApp app_;
};

// Covers three outcomes: planting has its report collection, tending has a setup whose collection
// is not published here and so fails, and the third measure has no setup and gets an empty answer
// without a failure.
TEST_F(FieldControlTest, OnlyPlantingAndTendingHaveReports) {
  EXPECT_EQ(
      GetSkogkulturOvrakontrollCollection(app_.env(), app_.state(), "job-1", kStands, true).Success,
      kReports);
  const StringResult missing = GetSkogkulturOvrakontrollCollection(
      app_.env(), app_.state(), "job-1", "UMPUngskogpleieGeom", false);
  EXPECT_THAT(missing.Failure, ::testing::StartsWith("Could not find collection. "));
  const StringResult none = GetSkogkulturOvrakontrollCollection(app_.env(), app_.state(), "job-1",
                                                                "UMPMarkberedningGeom", true);
  EXPECT_EQ(none.Success, "");
  EXPECT_EQ(none.Failure, "");
  // kReports exists, so the empty answer shows that the measure decides and not the collection
  // passed in.
  const ByteResult no_report = GetOrCreateSkogkulturOvrakontrollFeature(
      app_.env(), app_.state(), "job-1", "UMPMarkberedningGeom", kReports, true);
  EXPECT_EQ(no_report.Bytes, "");
  EXPECT_EQ(no_report.Failure, "");
}

TEST_F(FieldControlTest, TheReportIsMadeUntilOneIsStored) {
  const pb::PBFeature made = Decoded(GetOrCreateSkogkulturOvrakontrollFeature(
      app_.env(), app_.state(), "job-1", kStands, kReports, true));
  // The id is made of the job, the measure and the state of the work.
  EXPECT_EQ(Text(kReports, made, "_globalId"), "job-1_Planting_Ongoing");
  EXPECT_EQ(Text(kReports, made, "_parentGlobalId"), "job-1");
  EXPECT_EQ(Text(kReports, made, "_type"), "OvrakontrollOngoing");
  EXPECT_EQ(made.attachments().parentfeatureid(), "job-1_Planting_Ongoing");
  EXPECT_EQ(made.attachments().collection(), kReports);
  EXPECT_TRUE(made.attachments().cancreate());
  EXPECT_TRUE(made.has_editconfig());
  EXPECT_FALSE(app_.Feature(kReports, "job-1_Planting_Ongoing"));  // Nothing stored.

  // Stored under the id that the first call gave. Only this version has a comment, so reading "ok"
  // below proves that the stored feature came back and not a new one.
  app_.Put(kReports, "job-1_Planting_Ongoing", {{"_parentGlobalId", "job-1"}, {"comment", "ok"}});
  const pb::PBFeature stored = Decoded(GetOrCreateSkogkulturOvrakontrollFeature(
      app_.env(), app_.state(), "job-1", kStands, kReports, true));
  EXPECT_EQ(Text(kReports, stored, "comment"), "ok");
}

TEST_F(FieldControlTest, ACountStandsWhereTheDeviceIsOrInTheMiddleOfTheJob) {
  // The arguments stay the same throughout, so a different answer comes from what the test changed
  // in between.
  const auto count = [&] {
    return CreateSkogkulturOvrakontrollTellingFeature(app_.env(), app_.state(), "job-1", kStands,
                                                      "job-1_Planting_Ongoing", kReports);
  };
  // Opened but left empty, so the failure comes from the missing extent and not from a missing
  // database.
  app_.Open(kStands);
  EXPECT_EQ(count().Failure, "Unable to get extent");

  app_.Put(kStands, "m-1", {{"_parentGlobalId", "job-1"}},
           fixture::Rectangle(fixture::kStandCorner, 100, 100));
  const pb::PBFeature centred = Decoded(count());
  EXPECT_EQ(Text(kCounts, centred, "_parentGlobalId"), "job-1");
  EXPECT_EQ(Text(kCounts, centred, "_ovrakontrollGlobalId"), "job-1_Planting_Ongoing");
  EXPECT_EQ(centred.geometrytype(), pb::POINT);
  geometry::PointGeometry point;
  ASSERT_OK(ReadJson(centred.geometry().geom(), point));
  // Half of the rectangle's 100 m side, which the widening of the extent does not shift.
  EXPECT_EQ(point.X, fixture::kStandCorner.x + 50);
  EXPECT_EQ(point.Y, fixture::kStandCorner.y + 50);
  EXPECT_EQ(point.SpatialReference.Wkid, 25833);

  location::SetLocationCallback(
      [] { return std::optional<location::Location>({.Lat = 60.5, .Lon = 10.25}); });
  ASSERT_OK(ReadJson(Decoded(count()).geometry().geom(), point));
  // Shows only that the count left the job's centre; the converted coordinates are not checked.
  EXPECT_NE(point.X, fixture::kStandCorner.x + 50);
  location::SetLocationCallback(nullptr);

  // Without the job's id the features that lack one are not the job's.
  app_.Put(kStands, "m-0", {{"_parentGlobalId", ""}},
           fixture::Rectangle(fixture::kStandCorner, 100, 100));
  EXPECT_EQ(CreateSkogkulturOvrakontrollTellingFeature(app_.env(), app_.state(), "", kStands,
                                                       "job-1_Planting_Ongoing", kReports)
                .Failure,
            "Unable to get extent");

  // Counts must be points.
  Publish("UMXOvrakontrollTelling", "Telling", "esriGeometryPolygon");
  // The job has a geometry by now, so it is the layer's polygon type that makes the call fail and
  // not a missing position.
  app_.Open("UMXOvrakontrollTelling");
  EXPECT_EQ(CreateSkogkulturOvrakontrollTellingFeature(app_.env(), app_.state(), "job-1", kStands,
                                                       "r-1", "UMXOvrakontroll")
                .Failure,
            "Bad config, col UMXOvrakontrollTelling not using point geometry, unable to use gps "
            "location");
}

// Both counts stand on the same point and differ in their report alone, so getting one back shows
// that the report's id selects it.
TEST_F(FieldControlTest, ListsTheCountsOfAReport) {
  app_.Put(kCounts, "c-1", {{"_ovrakontrollGlobalId", "r-1"}}, geometry::Point{1, 2});
  app_.Put(kCounts, "c-2", {{"_ovrakontrollGlobalId", "r-2"}}, geometry::Point{1, 2});
  const ByteResult answer =
      GetSkogkulturOvrakontrollTellingFeatures(app_.env(), app_.state(), "r-1", kReports);
  ASSERT_EQ(answer.Failure, "");
  ASSERT_OK_AND_ASSIGN(const auto features, wire::Decode<pb::PBFeatures>(answer.Bytes));
  ASSERT_EQ(features.features_size(), 1);
  EXPECT_FALSE(features.features(0).has_editconfig());
}

}  // namespace
}  // namespace ovra::planner
