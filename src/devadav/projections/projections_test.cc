/*
 * Runs the projections and the count operations against a fixture app with an organisation config,
 * a job and an end report, and checks what is stored, logged and announced. Start sets up the app,
 * AddDoneWork adds rows to sum, Update runs the path that stores, and Slots turns a report's
 * values into one list to compare. Start has to come first, since it opens the report collection
 * that the helpers read.
 */
#include "devadav/projections/projections.h"

#include <gmock/gmock.h>

#include "base/text/strings.h"
#include "devadav/projections/count_operations.h"
#include "devadav/projections/slots.h"
#include "schema/json/message_json.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::projections {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStands;

constexpr char kReports[] = "UMSluttrapportPlanting";
// Slots pair up by position: the first label goes to kind1 with its sum in plants1, the second to
// kind2 and plants2. The target has to be kReports, where the tests look for the result.
constexpr char kProjection[] = R"({
    "parentCollection": "UMRAravadaded", "subCollection": "UMPPlantingGeom",
    "sourceCollection": "UMDoneWork", "targetCollection": "UMSluttrapportPlanting",
    "sourceSlots": [{"labelFields": ["tree_kind", "comment", "bestand_str"],
                     "valueField": "numPlanted"}],
    "targetLabelFields": ["kind1", "kind2"], "targetValueFields": ["plants1", "plants2"]})";

class ProjectionsTest : public testing::Test {
 protected:
  void Start(std::string config, ValueMap report = {}) {
    app_.servers().PutOrgConfig("UM", std::move(config));
    app_.AddJob();
    app_.Open("UMDoneWork");
    reports_ =
        app_.Open(kReports, {{"kind1"}, {"kind2"}, {"plants1", "Integer"}, {"plants2", "Integer"}});
    app_.Put(kReports, kJobId, std::move(report), fixture::kInsideStand);
  }

  void StartWithProjection(const std::string& projection, ValueMap report = {}) {
    Start(R"({"featureProjections": [)" + projection + "]}", std::move(report));
  }

  void AddDoneWork(const char* id, ValueMap attributes) {
    attributes.insert({{"_parentGlobalId", kJobId}, {"_subCollection", kStands}});
    app_.Put(kStands, id, {{"_parentGlobalId", kJobId}});
    app_.Put("UMDoneWork", id, std::move(attributes));
  }

  // Returns a copy, so a test can change it without touching what is stored.
  model::DBFeature Report() { return **reports_->db().GetFeatureForGlobalId(kJobId); }
  const model::Collection& Reports() { return *reports_->db().CachedCollection(); }

  ValueList Slots(const pb::PBValues& values) {
    ValueList slots;
    for (const char* name : {"kind1", "plants1", "kind2", "plants2"}) {
      slots.push_back(fixture::StoredValue(Reports(), values, name));
    }
    return slots;
  }

  Status Update() { return updateConfiguredFeatureProjections(app_, kJobId, kJobs, kStands); }

  fixture::App app_;
  syncdbs::SyncClientDatabasePtr reports_;
};

TEST_F(ProjectionsTest, SumsDoneWorkIntoTheSlotsInOrderOfLabel) {
  const ValueMap old_slots = {{"kind1", "Old"}, {"plants1", 1}, {"kind2", "Old"}, {"plants2", 2}};
  StartWithProjection(kProjection, old_slots);
  ASSERT_OK(Update());
  // No done work gives no sums, so the old slots stay as they were.
  EXPECT_EQ(Slots(Report().Values), (ValueList{"Old", 1, "Old", 2}));

  // The first row's label is " Gran" trimmed and joined with "1/1", the same as the second row's
  // whole tree_kind, so they share one sum: 300 + 200 = 500. The next two rows add nothing, and
  // the second slot, which held "Old" and 2, is emptied.
  AddDoneWork("a", {{"tree_kind", " Gran"}, {"bestand_str", "1/1"}, {"numPlanted", 300}});
  AddDoneWork("b", {{"tree_kind", "Gran 1/1"}, {"numPlanted", 200}});
  AddDoneWork("no value", {{"tree_kind", "Alm"}});
  AddDoneWork("no label", {{"numPlanted", 5}});
  ASSERT_OK(Update());
  EXPECT_EQ(Slots(Report().Values), (ValueList{"Gran 1/1", 500, nullptr, nullptr}));

  // The capture starts after the update that wrote the slots, so it shows that a repeated one
  // finds nothing to change.
  const fixture::LogCapture logged;
  ASSERT_OK(Update());
  EXPECT_THAT(logged.Text(), testing::Not(testing::HasSubstr("Updating")));

  // Three labels now compete for two slots. In order of label, Furu and Gran 1/1 get them and Lerk
  // is dropped with a warning. The change is made in `shown`, so the stored first slot is still
  // Gran 1/1.
  AddDoneWork("c", {{"tree_kind", "Furu"}, {"numPlanted", 100}});
  AddDoneWork("d", {{"tree_kind", "Lerk"}, {"numPlanted", 7}});
  pb::PBValues shown = Report().Values;
  ASSERT_OK(populateConfiguredFeatureProjection(app_, kJobId, kStands, Reports(), shown));
  EXPECT_EQ(Slots(shown), (ValueList{"Furu", 100, "Gran 1/1", 500}));
  EXPECT_EQ(Slots(Report().Values)[0], "Gran 1/1");
  EXPECT_THAT(logged.Text(), testing::HasSubstr("only 2 target slots: [Furu Gran 1/1 Lerk]"));
}

// The last three calls pass with the same config, since the job has no end report, or the
// sub-collection or parent collection is not the projection's.
TEST_F(ProjectionsTest, AnotherSourceThanDoneWorkIsAnErrorWhereTheProjectionApplies) {
  StartWithProjection(text::ReplaceAll(kProjection, "UMDoneWork", "UMOther"));
  EXPECT_THAT(Update(), FailsWith("forventet sourceCollection UMOther, fikk UMDoneWork"));
  EXPECT_OK(updateConfiguredFeatureProjections(app_, "no end report", kJobs, kStands));
  EXPECT_OK(updateConfiguredFeatureProjections(app_, kJobId, kJobs, "UMPSaaingGeom"));
  EXPECT_OK(updateConfiguredFeatureProjections(app_, kJobId, "UMOtherJobs", kStands));
}

TEST(SlotsTest, AnIncompleteProjectionIsRefused) {
  const std::pair<std::string_view, std::string> cases[] = {
      {R"({"sourceCollection": ""})", "mangler collection-konfig"},
      {R"({"sourceSlots": []})", "mangler sourceSlots for UMSluttrapportPlanting"},
      {R"({"targetValueFields": ["one"]})", "har ugyldige target-ovra"},
      {R"({"sourceSlots": [{"labelFields": ["a"]}]})", "har ugyldig sourceSlot"},
  };
  for (const auto& [change, error] : cases) {
    Projection projection = ParseJson<Projection>(kProjection).value();
    // The change is read on top of a valid projection, so what fails is the field it replaces. One
    // value field against two label fields, for instance, breaks the pairing.
    ASSERT_OK(ReadJson(change, projection));
    EXPECT_THAT(validateFeatureProjection(projection), FailsWith(error));
  }
}

// The third operation searches a collection that is not open yet, so the update fails and the area
// from the second is not stored either. Once it is open, the same call stores 10000 in plants1,
// keeps the report's geometry and announces the job's id.
TEST_F(ProjectionsTest, CountOperationsAreStoredAndAnnouncedAllOrNone) {
  Start(R"({"customConfigObjects": {"countOperations": [
      {"targetCollection": "UMSluttrapportPlanting", "searchCollection": "UMPPlantingGeom",
       "targetReferenceField": "comment", "countType": "count", "writeToField": "plants2"},
      {"targetCollection": "UMSluttrapportPlanting", "searchCollection": "UMPPlantingGeom",
       "targetReferenceField": " ", "searchReferenceField": "_parentGlobalId",
       "countType": "area", "writeToField": "plants1"},
      {"targetCollection": "UMSluttrapportPlanting", "searchCollection": "UMPSaaingGeom",
       "targetReferenceField": "comment"}]}})");
  EXPECT_THAT(updateConfiguredCountOperationsForFeature(app_, kReports, Report()),
              FailsWith("kan ikke åpne UMPSaaingGeom for opptelling: "));
  const auto job = (*app_.dbs().GetSyncDb(kJobs))->db().GetFeatureForGlobalId(kJobId);
  EXPECT_OK(updateConfiguredCountOperationsForFeature(app_, kJobs, **job));
  EXPECT_EQ(Slots(Report().Values)[1], nullptr);
  EXPECT_THAT(app_.events().Take(), testing::IsEmpty());

  app_.Open("UMPSaaingGeom");
  ASSERT_OK(updateConfiguredCountOperationsForFeature(app_, kReports, Report()));
  EXPECT_EQ(Slots(Report().Values), (ValueList{nullptr, 10'000, nullptr, nullptr}));
  EXPECT_EQ(*Report().Geometry.Geometry(), fixture::kInsideStand);
  const auto events = app_.events().Take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].synccollectionupdate().collectionname(), kReports);
  EXPECT_THAT(events[0].synccollectionupdate().updatedids(), testing::ElementsAre(kJobId));
}

}  // namespace
}  // namespace ovra::projections
