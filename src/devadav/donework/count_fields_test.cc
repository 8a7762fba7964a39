/*
 * Checks how control counts flow into a stand's done work: how many counts are required and
 * missing, the mean tree height, and the fields averaged from the counts. The fixture's tests
 * begin with Start, which sets the rules and stores the done-work record; Count then saves a count
 * and triggers the recalculation, and Stored reads back what reached the database. Tests that call
 * the update functions directly pass in a feature or values of their own, so what is stored and
 * what is only filled in can be told apart. The last test needs no app and feeds rows straight to
 * the averaging.
 */
#include "devadav/donework/count_fields.h"

#include <gmock/gmock.h>

#include "devadav/donework/done_work.h"
#include "devadav/donework/from_counts.h"
#include "model/logic/write_values.h"
#include "model/messages/features.h"
#include "schema/json/message_json.h"
#include "sync/features/by_global_id.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::donework {
namespace {

using fixture::kJobId;
using fixture::kStandId;
using fixture::kStands;

constexpr char kDoneWork[] = "UMDoneWork";
constexpr char kCounts[] = "UMPlantingTelling";

class CountFieldsTest : public testing::Test {
 protected:
  // The job's stand of 10 decares needs two counts.
  void Start(std::string_view from_counts) {
    // The argument is spliced in as raw JSON members, so a test can name another count collection
    // or add a flag. With a divisor of 5, the 10 decares give 10 / 5 = 2 required counts.
    app_.servers().PutOrgConfig("UM", Sprintf(R"({
        "controlCountRules": {"jobTypeRules": [{"subType": "Planting", "scaling": {"divisor": 5}}]},
        "doneWorkFromCounts": [{%s, "fields": [{"countField": "count", "doneField": "numPlanted"}]}]
        })",
                                              from_counts));
    app_.AddJob();
    app_.Open(kCounts);
    app_.Open(kDoneWork);
    // This stores the done-work record that the counts update. Without it DoneWork would have no
    // feature to dereference.
    ASSERT_OK(BuildDoneWorkWrap(app_, fixture::kJobs, kStands, kJobId));
  }

  // The height is a Value because forms send it either as text or as a number.
  void Count(const char* id, int plants, Value height, const char* stand = kStandId) {
    const ValueMap count = {{"_parentGlobalId", kJobId},
                            {"_geomGlobalId", stand},
                            {"count", plants},
                            {"height_cleared_trees_Decimal2", height}};
    // The count must be stored before the recalculation, which is handed this count's values
    // alone: the mean of 15 after count "b" also needs count "a" from the database.
    app_.Put(kCounts, id, count);
    const auto col = *app_.dbs().CollectionNamed(kCounts);
    recalculateDoneWorkIfCountCollection(app_, *col, fixture::ValuesOf(*col, count));
  }

  pb::PBFeature DoneWork() {
    return *syncfeatures::PBFeatureForGlobalIDParams(app_.dbs(), kStandId, kDoneWork)->Feature;
  }

  // A null result means that the record has no such value.
  Value Stored(std::string_view name) { return app_.Stored(kDoneWork, kStandId, name); }

  fixture::App app_;
};

TEST_F(CountFieldsTest, EachCountUpdatesTheStoredDoneWorkAndTheLastOneComputesIt) {
  Start(R"("countCollection": "UMPlantingTelling")");
  // This count lies in another stand. Were it included, the 1000 plants would show up in the means
  // below.
  Count("elsewhere", 1000, "9", "stand-2");
  EXPECT_EQ(Stored(kRequiredControlCounts), nullptr);

  Count("a", 10, "0");
  EXPECT_EQ(Stored(kRequiredControlCounts), "2");
  EXPECT_EQ(Stored(kMissingControlCounts), "1");
  // A height of 0 is no measurement, so there is no mean yet. The number planted waits too,
  // because one of the two required counts is missing.
  EXPECT_EQ(Stored("avg_height_cleared_trees_Decimal2"), nullptr);
  EXPECT_EQ(Stored("numPlanted"), nullptr);

  Count("b", 20, "2.5");
  // The second count is the last one required, which releases the mean: (10 + 20) / 2 = 15.
  EXPECT_EQ(Stored("numPlanted"), 15);
  Count("c", 30, "3");
  // A third count is one more than required, and the number missing stops at 0 instead of going to
  // -1.
  EXPECT_EQ(Stored(kMissingControlCounts), "0");
  // The height of 0 from count "a" is left out of the divisor as well: (2.5 + 3) / 2 = 2.75, where
  // three heights would give 1.83.
  EXPECT_EQ(Stored("avg_height_cleared_trees_Decimal2"), "2.75");
  EXPECT_EQ(Stored("numPlanted"), 20);
  // The recalculation stores the record again. It must still carry its geometry and the job's ids,
  // or it would not be found here with its 10 decares.
  EXPECT_EQ(ReadDoneWorkWrap(app_, kStands, kJobId)->Area(), 10'000);
}

// A form with a numeric field sends the height as a number, which must not lose its decimals on
// the way into the mean.
TEST_F(CountFieldsTest, TheMeanHeightKeepsTheDecimalsOfHeightsGivenAsNumbers) {
  Start(R"("countCollection": "UMPlantingTelling")");
  Count("a", 10, 2.5);
  Count("b", 20, "3");
  EXPECT_EQ(Stored("avg_height_cleared_trees_Decimal2"), "2.75");
  Count("c", 30, 0.25);
  Count("d", 40, "high");
  // The text "high" is passed over, and the other three give (2.5 + 3 + 0.25) / 3 = 1.9167,
  // rounded to two decimals.
  EXPECT_EQ(Stored("avg_height_cleared_trees_Decimal2"), "1.92");
}

TEST_F(CountFieldsTest, MayBeComputedBeforeTheLastCount) {
  Start(R"("countCollection": "UMPlantingTelling", "computeBeforeLastRegistrationDone": true)");
  Count("a", 10, "");
  // One of two required counts is in, and the flag lets its 10 plants through as the mean.
  EXPECT_EQ(Stored("numPlanted"), 10);
}

TEST_F(CountFieldsTest, WithoutAnEntryForTheCountsOnlyAnOpenedFeatureIsUpdated) {
  // The entry names another count collection, so saving a planting count leaves the stored done
  // work alone.
  Start(R"("countCollection": "UMSaaingTelling")");
  Count("a", 10, "");
  pb::PBFeature feature = DoneWork();
  ASSERT_OK(updateDoneWorkControlCountFields(app_, kDoneWork, feature));
  EXPECT_EQ(model::StringForFieldNamed(feature, kMissingControlCounts), "1");
  // The update fills in the feature it was given and does not write it to the database.
  EXPECT_EQ(Stored(kMissingControlCounts), nullptr);

  feature.mutable_geometry()->set_geom(R"({"x": 1, "y": 2})");
  EXPECT_THAT(updateDoneWorkControlCountFields(app_, kDoneWork, feature),
              FailsWith("geometry is not a multipolygon, but a Point"));
  feature.clear_geometry();
  EXPECT_THAT(updateDoneWorkControlCountFields(app_, kDoneWork, feature),
              FailsWith("geometry not set"));
  // The feature still has no geometry. For a collection other than the done work that is no error,
  // because there is nothing to count.
  EXPECT_OK(updateDoneWorkControlCountFields(app_, kCounts, feature));
  app_.env().currentJob.Clear();
  // With the current job cleared, the missing geometry is no error either.
  EXPECT_OK(updateDoneWorkControlCountFields(app_, kDoneWork, feature));
}

// Counts that lie in no stand have an empty stand id too.
TEST_F(CountFieldsTest, DoneWorkWithoutAStandIdTakesNoCounts) {
  // Computing before the last count is allowed here, so that a missing count cannot be what keeps
  // the field empty.
  Start(R"("countCollection": "UMPlantingTelling", "computeBeforeLastRegistrationDone": true)");
  Count("unlinked", 1000, "", "");
  const auto col = *app_.dbs().CollectionNamed(kDoneWork);
  pb::PBValues values = DoneWork().values();
  // The blank id now equals the blank stand id of the unlinked count. Matching the two would give
  // 1000 planted.
  ASSERT_OK(model::SetValueForAttrName(*col, values, "_globalId", std::string()));
  ASSERT_OK(setDoneWorkFieldsBasedOnCounts(app_, *col, values, kJobId, kStands));
  EXPECT_EQ(fixture::StoredValue(*col, values, "numPlanted"), nullptr);

  // Nor their heights.
  Count("unlinked", 1000, "4", "");
  pb::PBFeature feature = DoneWork();
  *feature.mutable_values() = values;
  // The values with the blank id are put into a feature that has a geometry, so the update gets as
  // far as looking for heights and must not pick up the 4.
  ASSERT_OK(updateDoneWorkControlCountFieldsForContext(app_, kDoneWork, feature, kJobId, kStands));
  EXPECT_EQ(fixture::StoredValue(*col, feature.values(), "avg_height_cleared_trees_Decimal2"),
            nullptr);
}

// The overview map leaves a current job without a job, and the user may have moved on to another.
TEST_F(CountFieldsTest, AnOpenedFeatureIsCountedForItsOwnJob) {
  Start(R"("countCollection": "UMSaaingTelling")");
  Count("a", 10, "");
  // Neither an empty current job nor another job may decide the outcome: the feature's own job has
  // one count of the two required, so one is missing in both rounds.
  const appstate::CurrentJob others[] = {
      {},
      {.Collection = fixture::kJobs, .SubCollection = "UMPMarkberedningGeom", .GlobalID = "job-2"},
  };
  for (const appstate::CurrentJob& other : others) {
    app_.env().currentJob.Set(other);
    pb::PBFeature feature = DoneWork();
    EXPECT_OK(updateDoneWorkControlCountFields(app_, kDoneWork, feature)) << other.GlobalID;
    EXPECT_EQ(model::StringForFieldNamed(feature, kRequiredControlCounts), "2") << other.GlobalID;
    EXPECT_EQ(model::StringForFieldNamed(feature, kMissingControlCounts), "1") << other.GlobalID;
  }
}

TEST(FromCountsTest, AveragesTheCountsThatCanBeUsed) {
  auto layer = fixture::LayerWith({{"n"}, {"radius"}, {"plot"}});
  // The first template is empty, so the default of "5-64" has to be found in the second.
  layer.Types = {{.Templates = {{}, {.Prototype = {{{"plot", "5-64"}}}}}}};
  const auto counts_col = fixture::CollectionOf(layer);
  const auto done_col = fixture::CollectionWith({{"result", "Double"}});
  // Without a radius field the result is the plain mean of the usable numbers, with halves rounded
  // away from zero: 12.25 becomes 12.3 and -12.5 becomes -13. With 400 decimals the value comes
  // back as it was. With a radius, "3-99" reads as 3.99, and 10 plants become 10 * 1000 / (pi *
  // 3.99 * 3.99) = 199.94, rounded to 199.9. A radius of "0-0" drops its count, and a missing
  // radius without a default leaves the field unset.
  const struct {
    std::string radius_field;
    int decimals;
    std::vector<ValueMap> counts;
    Value result;
  } cases[] = {
      {"", 0, {{{"n", 10}}, {{"n", "20"}}, {{"n", "many"}}, {{"n", "nan"}}, {}}, 15.0},
      // A count whose number is blank is no count of 0 plants.
      {"", 0, {{{"n", 10}}, {{"n", "20"}}, {{"n", ""}}, {{"n", " "}}}, 15.0},
      {"", 1, {{{"n", 12.25}}}, 12.3},
      {"", 0, {{{"n", -12.5}}}, -13.0},
      {"", 400, {{{"n", 12.25}}}, 12.25},
      {"radius", 1, {{{"n", 10}, {"radius", "3-99"}}, {{"n", 99}, {"radius", "0-0"}}}, 199.9},
      {"radius", 1, {{{"n", 10}, {"radius", 3.99}}}, 199.9},
      {"radius", 1, {{{"n", 10}}}, nullptr},
      {"plot", 1, {{{"n", 10}}, {{"n", 10}, {"plot", "0"}}}, 100.1},
  };
  for (const auto& [radius_field, decimals, rows, result] : cases) {
    syncfeatures::CollectionResult counts = {.Coll = counts_col};
    for (const ValueMap& row : rows) {
      *counts.Features.add_features()->mutable_values() = fixture::ValuesOf(*counts_col, row);
    }
    const auto entry = ParseJson<pb::ConfigDoneWorkFromCountsConfig>(Sprintf(
        R"({"fields": [{"countField": "n", "countTypeField": %q, "doneField": "result",
                        "doneFieldDecimalCount": %d}]})",
        radius_field, decimals));
    // Each case starts from blank values, so a null result means that nothing was written.
    pb::PBValues done_work = fixture::ValuesOf(*done_col);
    ASSERT_OK(computeAndSetDoneWorkFields(*done_col, done_work, counts, *entry));
    EXPECT_EQ(fixture::StoredValue(*done_col, done_work, "result"), result);
  }
}

}  // namespace
}  // namespace ovra::donework
