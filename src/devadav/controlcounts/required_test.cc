/*
 * Exercises the requirements from single waiver rules up to a whole job in a test app. The first
 * test parses waiver rules from JSON and holds them against values of one collection. The second
 * configures an organisation and varies the record being saved and the stored one. The third
 * stores counts on two jobs and checks which of them a stand gets.
 */
#include "devadav/controlcounts/required.h"

#include <gmock/gmock.h>

#include "devadav/controlcounts/registered.h"
#include "devadav/controlcounts/rules.h"
#include "schema/json/message_json.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::controlcounts {
namespace {

using fixture::kJobId;
using fixture::kStandId;
using fixture::kStands;

TEST(WaiversTest, ARuleComparesTextsAndNumbersLeniently) {
  const auto col = fixture::CollectionWith({{"a"},
                                            {"plant_type_description_1"},
                                            {"plant_type_description_3"},
                                            {"plant_type_description_6"},
                                            {"QuantityDeliveredPlants1_Decimal1"},
                                            {"QuantityDeliveredPlants3_Decimal1"}});
  const auto lines = [](Value first, Value third, Value quantity) -> ValueMap {
    return {{"plant_type_description_1", first},
            {"plant_type_description_3", third},
            {"QuantityDeliveredPlants1_Decimal1", "0"},
            {"QuantityDeliveredPlants3_Decimal1", quantity}};
  };
  const std::string no_plants =
      R"("fieldName": "QuantityDeliveredPlants*_Decimal1", "numericEquals": 0)";
  // Texts are trimmed but case counts. Numbers may have a decimal comma and a small error: 2,50004
  // passes for 2.5 and 2,5002 does not. An absent value equals the empty text but not 0, and a
  // field unknown to the collection does not match even the empty text. A rule with both
  // comparisons needs both to hold, and one with neither does not match.
  const struct {
    std::string rule;
    ValueMap values;
    bool matches;
  } cases[] = {
      {R"("fieldName": "a", "stringEquals": " Nei ")", {{"a", "Nei\n"}}, true},
      {R"("fieldName": "a", "stringEquals": "Nei")", {{"a", "nei"}}, false},
      {R"("fieldName": "a", "stringEquals": "")", {}, true},
      {R"("fieldName": "b", "stringEquals": "")", {}, false},
      {R"("fieldName": "a", "stringEquals": "1e+06")", {{"a", 1e6}}, true},
      {R"("fieldName": "a", "numericEquals": 2.5)", {{"a", " 2,50004"}}, true},
      {R"("fieldName": "a", "numericEquals": 2.5)", {{"a", 2.5}}, true},
      {R"("fieldName": "a", "numericEquals": 2.5)", {{"a", "2,5002"}}, false},
      {R"("fieldName": "a", "numericEquals": 0)", {{"a", "none"}}, false},
      {R"("fieldName": "a", "numericEquals": 0)", {}, false},
      {R"("fieldName": "a", "numericEquals": 2, "stringEquals": "2")", {{"a", "2.0"}}, false},
      {R"("fieldName": "a")", {{"a", "x"}}, false},
      {no_plants, lines("Gran", "Furu", 0), true},
      {no_plants, lines("Gran", "Furu", 5), false},
      {no_plants, lines("Gran", " ", 5), true},
      {no_plants, lines("", "", 0), false},
      {no_plants, {{"plant_type_description_6", "Gran"}}, false},
  };
  for (const auto& [json, values, matches] : cases) {
    const auto rule = ParseJson<pb::ConfigControlCountWaiveRule>("{" + json + "}").value();
    EXPECT_EQ(controlCountWaiveRuleMatchesFeature(rule, *col, fixture::ValuesOf(*col, values)),
              matches)
        << json << " " << Value(values).String();
  }
}

TEST(RequiredTest, TheRecordBeingSavedOrTheStoredOneWaives) {
  fixture::App app;
  // The first rule names a source that is not there, which is logged and does not stop the others.
  // The second has no collectionSuffix and waives nothing, as "Ja" still gives 7 below. The third
  // waives for collections that end in PlantingGeom.
  app.servers().PutOrgConfig("UM", R"({"controlCountRules": {"fixedCount": 7, "waiveWhen": [
      {"collectionSuffix": "Geom", "sourceCollectionSuffix": "Absent", "fieldName": "comment"},
      {"sourceCollectionSuffix": "DoneWork", "fieldName": "comment", "stringEquals": "Ja"},
      {"collectionSuffix": "PlantingGeom", "sourceCollectionSuffix": "UMDoneWork",
       "fieldName": "comment", "stringEquals": "Nei"}]}})");
  app.Put("UMDoneWork", "waived", {{"comment", "Nei"}});
  const auto col = *app.dbs().CollectionNamed("UMDoneWork");
  const auto required = [&](std::string_view stands, std::string_view id, const char* comment) {
    const pb::PBValues values = fixture::ValuesOf(*col, {{"comment", comment}});
    return numCountsRequiredForGeomWithCurrentSource(app, stands, "", id,
                                                     CurrentSource{*col, values}, 10);
  };

  const fixture::LogCapture logged;
  EXPECT_EQ(required(kStands, "new", "Ja"), 7);
  EXPECT_EQ(required(kStands, "new", "Nei"), 0);
  // The record being saved says "Ja", but the stored one says "Nei", and either is enough to
  // waive.
  EXPECT_EQ(required(kStands, "waived", "Ja"), 0);
  EXPECT_EQ(required("UMPSaaingGeom", "waived", "Nei"), 7);
  EXPECT_THAT(logged.Text(),
              testing::HasSubstr("Unable to evaluate control count waiver in UMAbsent"));

  // A company without a configuration.
  EXPECT_EQ(required("ZZPPlantingGeom", "waived", "Nei"), 4);
}

TEST(RegisteredTest, AStandHasOnlyItsOwnJobsCountsThatAreLinkedToIt) {
  fixture::App app;
  app.AddJob();
  const auto put = [&](const char* id, const char* job, const char* stand) {
    // A count links to its job and to its stand, and both must fit.
    app.Put("UMPlantingTelling", id, {{"_parentGlobalId", job}, {"_geomGlobalId", stand}});
  };
  put("a", kJobId, kStandId);
  put("b", kJobId, kStandId);
  put("other stand", kJobId, "stand-2");
  put("unlinked", kJobId, "");
  put("other job", "job-2", kStandId);

  const appdoc::Destination job = {
      .Collection = fixture::kJobs, .SubCollection = kStands, .GlobalID = kJobId};
  // The trailing space is trimmed in the search for the stand. Of the five counts, a and b fit;
  // the others differ in stand or in job.
  EXPECT_EQ(getNumControlCountsForGeomGlobalId(app, job, "stand-1 "),
            (NumCounts{NumCountsRequired(kStands, "Planting", 10), 2}));
  // A count is linked to stand-2, but the job has no such stand, so there is no answer.
  EXPECT_EQ(getNumControlCountsForGeomGlobalId(app, job, "stand-2"), std::nullopt);
  // The empty link of "unlinked" is not matched by an empty id.
  EXPECT_EQ(numRegisteredControlCounts(app, kJobId, kStands, "").value(), 0);
  EXPECT_EQ(numRegisteredControlCounts(app, kJobId, "UMPGrofterenskGeom", kStandId).value(), 0);
  EXPECT_THAT(numRegisteredControlCounts(app, kJobId, "UMStand", kStandId),
              FailsWith("unable to get job type for UMStand"));
}

}  // namespace
}  // namespace ovra::controlcounts
