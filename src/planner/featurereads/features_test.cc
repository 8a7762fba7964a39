/*
 * Runs the feature calls against a planner app fixture with two collections and decodes the
 * answers to look at what the host would get. Features are put in through the fixture, and the
 * organisation's configuration is a JSON literal in which some entries are unusable on purpose.
 * The failure cases mostly use a collection name that does not exist, and check the lead text of
 * the message rather than the error behind it.
 */
#include "planner/featurereads/features.h"

#include <gmock/gmock.h>

#include "base/oqtime/clock.h"
#include "model/collection/read_values.h"
#include "schema/wire/wire.h"
#include "sync/registry/sync_dbs.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char kMeasures[] = "UMPPlantingGeom";
// Has neither defaults nor a stand rule in the configuration below, so it also serves as the
// collection to which no rule applies.
constexpr char kLogging[] = "UMPTommerdrift";

// The defaults entry for "UMPPlantingGe" is only a beginning of the real name and must not be
// picked. The stand rule's target, in contrast, is just a part of the collection name and does
// apply. "sju" is no number, and the long offset overflows when turned into seconds.
constexpr char kOrgConfig[] = R"({
  "newFeatureDefaults": [
    {"collection": "UMPPlantingGe", "values": {"teignavn": "feil samling"}},
    {"collection": "UMPPlantingGeom", "values": {
      "teignavn": "TOKEN_PHONE_OR_ukjent", "start": "DATE_OFFSET_DAYS_7",
      "bestand": "DATE_OFFSET_DAYS_sju", "area": "DATE_OFFSET_DAYS_200000000000000",
      "job_type": "Planting"}}],
  "newFeatureFromStand": [{"target": "PPlanting", "age": "bestand", "title": "teignavn",
                           "volumeGran": "area", "bonitet": "no_such_field"}]
})";

class FeaturesTest : public ::testing::Test {
 protected:
  FeaturesTest() {
    app_.Open(kMeasures);
    // A changed copy replaces the configuration, so the object that others may point to stays as
    // it was. The logging collection is listed before it is opened below.
    app_.Update([](PlannerState& state) {
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      auto* logging = config->mutable_sync()->add_collections();
      logging->set_name(kLogging);
      logging->set_appfeature("Tømmerdrift");
      state.orgConfig = config;
    });
    // The orders are tied together by _headId, which gets its index here, before any test puts
    // features in.
    EXPECT_OK(app_.Open(kLogging)->db().CreateAttributeIndexForFieldName("_headId"));
  }

  model::CollectionPtr Col(std::string_view name) {
    return app_.Open(name)->db().GetTheCollection().value();
  }
  // Reads with the definitions of kMeasures, so it suits only values of that collection. A field
  // that was not set comes back as an empty text.
  std::string Text(const pb::PBValues& values, std::string_view field) {
    return model::StringValueForAttrNameNoErr(*Col(kMeasures), values, field);
  }

  fixture::PlannerApp app_{{.org_config = kOrgConfig}};
};

TEST_F(FeaturesTest, NewFeatureTakesTheDefaultsOfItsOwnCollection) {
  const ByteResult made = NewFeature_PBFeature(app_.env(), app_.state(), kMeasures, "Standard");
  ASSERT_EQ(made.Failure, "");
  const auto feature = wire::Decode<pb::PBFeature>(made.Bytes).value();
  EXPECT_TRUE(feature.has_editconfig());
  EXPECT_EQ(Text(feature.values(), "teignavn"), "ukjent");  // No trade client, so no phone.
  EXPECT_EQ(Text(feature.values(), "job_type"), "Planting");
  // Taken from the databases' clock, the same one that the default uses. The exact comparison
  // below relies on that clock giving the same second both times.
  const int64_t week = oqtime::Epoch(app_.state()->syncDbs->clock()) + 7 * 86400;
  EXPECT_EQ(model::DoubleValueForAttrNameNoErr(*Col(kMeasures), feature.values(), "start"),
            static_cast<double>(week));
  EXPECT_EQ(Text(feature.values(), "bestand"), "");  // An offset that is no number sets nothing.
  EXPECT_EQ(Text(feature.values(), "area"), "");     // Nor one past any date.

  EXPECT_THAT(NewFeature_PBFeature(app_.env(), app_.state(), "UMNone", "Standard").Failure,
              StartsWith("Opprette nytt objekt feilet. "));
}

TEST_F(FeaturesTest, OneFeatureAndListsOfThem) {
  app_.Put(kMeasures, "m-1", {{"teignavn", "Nord"}},
           fixture::Rectangle(fixture::kStandCorner, 10, 10));
  const ByteResult one = FeatureForGlobalID(app_.env(), app_.state(), "m-1", kMeasures);
  ASSERT_EQ(one.Failure, "");
  const auto feature = wire::Decode<pb::PBFeature>(one.Bytes).value();
  // "rings" opens a polygon in ArcGIS JSON, which shows that the geometry was converted on its way
  // out.
  EXPECT_THAT(feature.geometry().geom(), StartsWith("{\"rings\""));
  EXPECT_TRUE(feature.has_editconfig());

  // An unknown id in a known collection gives neither bytes nor failure, whereas the unknown
  // collection further down does give a failure.
  const ByteResult none = FeatureForGlobalID(app_.env(), app_.state(), "m-404", kMeasures);
  EXPECT_EQ(none.Bytes, "");
  EXPECT_EQ(none.Failure, "");
  EXPECT_THAT(FeatureForGlobalID(app_.env(), app_.state(), "m-1", "UMNone").Failure,
              StartsWith("Innlasting feilet. "));

  const ByteResult all = AllFeatures_PBFeatures(app_.env(), app_.state(), kMeasures);
  ASSERT_EQ(all.Failure, "");
  const auto listed = wire::Decode<pb::PBFeatures>(all.Bytes).value();
  // Stops the test here if the count is wrong, since the lines below read the first feature.
  ASSERT_EQ(listed.features_size(), 1);
  EXPECT_TRUE(listed.features(0).editconfig().caneditattributes());
  EXPECT_TRUE(listed.features(0).editconfig().candelete());
  EXPECT_TRUE(listed.features(0).editconfig().caneditgeometry());
  EXPECT_THAT(listed.features(0).geometry().geom(), StartsWith("{\"rings\""));

  // A list that cannot be read is an empty one, without failure.
  const ByteResult unknown = AllFeatures_PBFeatures(app_.env(), app_.state(), "UMNone");
  EXPECT_EQ(unknown.Failure, "");
  EXPECT_EQ(wire::Decode<pb::PBFeatures>(unknown.Bytes).value().features_size(), 0);

  EXPECT_THAT(Templates(app_.env(), app_.state(), kMeasures).Values, ElementsAre("Standard"));
  EXPECT_NE(Templates(app_.env(), app_.state(), "UMNone").Failure, "");
}

TEST_F(FeaturesTest, FieldValuesOfAnOrderKeepRepeats) {
  // Feature b has an empty text and must be left out, while a and c share one and must both be
  // listed.
  for (const auto& [id, form] : std::vector<std::pair<std::string, std::string>>{
           {"a", "Tynning"}, {"b", ""}, {"c", "Tynning"}, {"d", "Flatehogst"}}) {
    app_.Put(kLogging, id, {{"_headId", "h-1"}, {"hogstform", form}});
  }
  EXPECT_THAT(FieldValues(app_.env(), app_.state(), kLogging, "h-1", "hogstform").Values,
              ElementsAre("Tynning", "Tynning", "Flatehogst"));
  EXPECT_EQ(FieldValues(app_.env(), app_.state(), kLogging, "h-2", "hogstform").Failure,
            "No features found for UMPTommerdrift headID h-2");
  EXPECT_NE(FieldValues(app_.env(), app_.state(), "UMNone", "h-1", "hogstform").Failure, "");
  // A feature of no order is not one of an order without an id.
  app_.Put(kLogging, "e", {{"_headId", ""}, {"hogstform", "Flatehogst"}});
  EXPECT_EQ(FieldValues(app_.env(), app_.state(), kLogging, "", "hogstform").Failure,
            "No features found for UMPTommerdrift headID ");
}

// A manual sync that could not reach the server for a collection says so.
TEST_F(FeaturesTest, AManualSyncThatFailsSaysSo) {
  app_.Put(kMeasures, "m-1", {{"teignavn", "Nord"}});
  // Shows that the sync works before the faults are set, so the failure further down can only come
  // from them.
  EXPECT_EQ(TriggerSync(app_.env(), app_.state()).Failure, "");
  app_.sync().FailExchanges(kMeasures, 503);
  // Single batch items are made to fail along with the exchanges. The lambda is called on the
  // spot, so what is passed is a finished error and not a function.
  app_.sync().FailBatchItems(kMeasures, [] {
    pb::PBSyncBatchItemError error;
    error.set_code(pb::PBSyncBatchItemError::UNAVAILABLE);
    return error;
  }());
  const results::StringResult failed = TriggerSync(app_.env(), app_.state());
  EXPECT_THAT(failed.Failure, HasSubstr(kMeasures));
}

TEST_F(FeaturesTest, StandFieldsFollowTheRuleAndTheStandsOwnAttributesWin) {
  // The starting text is replaced twice, first by the title through the rule and then by the
  // stand's own TEIGNAVN, which is the one expected at the end.
  const pb::PBValues values = app_.Values(kMeasures, {{"teignavn", "gammel"}});
  const std::string bytes = wire::Encode(values).value();
  // The attribute names are in capitals while the collection's are not, so the test also covers
  // matching without regard to case. The rule's bonitet points at a field that does not exist,
  // which must not stop the other copies.
  const std::string stand = R"({"title": "Teig 4", "alder": 35, "percGran": 40,
      "totalVolume": 250, "attributes": {"JOB_TYPE": "Planting", "TEIGNAVN": "fra bestandet"}})";
  const auto copied = wire::Decode<pb::PBValues>(CopyFieldsFromStandResult(app_.env(), app_.state(),
                                                                           stand, kMeasures, bytes))
                          .value();
  EXPECT_EQ(Text(copied, "bestand"), "35");
  EXPECT_EQ(Text(copied, "area"), "100");  // 40 % of 250.
  EXPECT_EQ(Text(copied, "job_type"), "Planting");
  EXPECT_EQ(Text(copied, "teignavn"), "fra bestandet");

  // Nothing to go by: the values as they came.
  EXPECT_EQ(CopyFieldsFromStandResult(app_.env(), app_.state(), "not json", kMeasures, bytes),
            bytes);
  // The stand is valid here, but the logging collection has no rule. In the next check the rule
  // exists, but the values cannot be decoded and must come back byte for byte.
  EXPECT_EQ(CopyFieldsFromStandResult(app_.env(), app_.state(), stand, kLogging, bytes), bytes);
  EXPECT_EQ(CopyFieldsFromStandResult(app_.env(), app_.state(), stand, kMeasures, "\x9c\xff"),
            "\x9c\xff");
}

TEST_F(FeaturesTest, PullingAJobTheServerDoesNotHaveFails) {
  app_.Put(kMeasures, "m-1", {{"teignavn", "Nord"}});
  // The same call succeeds for an id that exists, so the failure for m-404 below is due to the id
  // alone.
  const ByteResult pulled = AddServerFeature_PBFeature(app_.env(), app_.state(), kMeasures, "m-1");
  ASSERT_EQ(pulled.Failure, "");
  EXPECT_EQ(Text(wire::Decode<pb::PBFeature>(pulled.Bytes).value().values(), "teignavn"), "Nord");

  const ByteResult missing =
      AddServerFeature_PBFeature(app_.env(), app_.state(), kMeasures, "m-404");
  EXPECT_EQ(missing.Bytes, "");
  EXPECT_THAT(missing.Failure, StartsWith("Klarte ikke legge til oppdrag. "));
}

TEST_F(FeaturesTest, AServerQueryKeepsWhatWasSearchedForOutOfTheLog) {
  app_.Put(kMeasures, "m-1", {{"teignavn", "Kari Nordmann"}});
  // Starts after the feature is put in, so that only the log lines of the two searches are
  // examined.
  const fixture::LogCapture log;
  const ByteResult found = ServerQueryFeatures_PBFeatures(
      app_.env(), app_.state(),
      R"({"ors": [{"key": "teignavn", "value": "Kari Nordmann"}], "collection": "UMPPlantingGeom"})");
  EXPECT_EQ(found.Failure, "");
  EXPECT_EQ(SearchFeatures_PBFeatures(app_.env(), app_.state(), "teignavn", "Kari Nordmann",
                                      kMeasures, false)
                .Failure,
            "");
  // The length is logged in place of the value: four letters, a space and eight letters make 13.
  EXPECT_THAT(log.Text(), HasSubstr("SearchFeatures_PBFeatures(attribute: teignavn, value of 13 "));
  EXPECT_THAT(log.Text(), HasSubstr("ServerQueryFeatures_PBFeatures(query: "));
  // The attribute's name may be logged; only the searched value must be absent.
  EXPECT_THAT(log.Text(), HasSubstr("teignavn"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Nordmann")));
}

TEST_F(FeaturesTest, QueriesAndRemovalsAnswerTheirFailures) {
  EXPECT_THAT(ServerQueryFeatures_PBFeatures(app_.env(), app_.state(), "{").Failure,
              StartsWith("Spørringen feilet. "));
  // Compared in full, as no underlying error is appended to this message, unlike the ones around
  // it.
  EXPECT_EQ(ServerQueryFeatures_PBFeatures(app_.env(), app_.state(), R"({"ors": []})").Failure,
            "Tom spørring");
  EXPECT_THAT(RemovePdfForFeature(app_.env(), app_.state(), "m-1", "UMNone", "a.pdf").Failure,
              StartsWith("Klarte ikke slette a.pdf. "));
  // The undecodable request gives an encoded empty response, and a protobuf message with no fields
  // set encodes to no bytes.
  EXPECT_THAT(ResolveCreateFeatureFromIdentifyDefaults_PB("\x9c\xff"), IsEmpty());
}

}  // namespace
}  // namespace ovra::planner
