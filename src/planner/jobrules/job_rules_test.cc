/*
 * Exercises the job rules through a planner app fixture. Features put into the local store act as
 * parents and siblings, Save runs the rules on a new feature's values, and the checks read either
 * the returned values or what the store holds afterwards. Save does not store its own feature, so
 * a test that needs it as a sibling puts it there by hand. Server trouble is played by injected
 * faults and chosen counter values, and log lines are read through a capture. The last groups
 * cover taking a job off the device and listing the collections.
 */
#include "planner/jobrules/job_rules.h"

#include "base/oqtime/device_location.h"
#include "planner/planner/changes.h"

#include <gmock/gmock.h>

#include <limits>

#include "base/oqtime/zone.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/jobrules/jobs.h"
#include "planner/jobrules/silviculture.h"
#include "planner/jobrules/work_teams.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

using fixture::kJobs;
using fixture::kStands;
using ::testing::HasSubstr;
constexpr char kSale[] = "UMPPlantesalgGeom";
// The edge of the 64-bit range: times 1 it still fits, times 2 it overflows.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr char kTending[] = "UMPUngskogpleieGeom";

// The first rows trace the choice of area: 2000 on 0.75 decares is 1500, a tenth of that is 150
// for supplementary planting, and an estimate of 3 replaces the 0.75 to give 6000. The kMax row
// shows that the estimated path stays in integers: as a double kMax becomes 2^63, which the range
// check would refuse.
TEST(PlannedPlantCount, TakesTheEstimatedAreaFirstAndRoundsHalvesAwayFromZero) {
  struct Case {
    int64_t per_da, estimated;
    double decares;
    std::string_view job_type;
    int64_t dead, want;
  };
  for (const Case& c : std::vector<Case>{
           {2000, 0, 0.75, "Planting", 0, 1500},
           {2000, 0, 0.75, "Suppleringsplanting", 10, 150},
           {2000, 3, 0.75, "Planting", 0, 6000},
           {2000, 0, 0.75, "Suppleringsplanting", 0, 1500},  // No dead plants: all of them.
           {5, 0, 0.25, "", 0, 1},                           // 1.25
           {3, 0, 2.5, "Suppleringsplanting", 10, 1},        // 7.5 gives 8, and 0.8 gives 1.
           {kMax, 1, 0, "Planting", 0, kMax},
       }) {
    EXPECT_EQ(plannedPlantCount(c.per_da, c.estimated, c.decares, c.job_type, c.dead), c.want)
        << c.per_da << " " << c.decares << " " << c.job_type;
  }
}

// The figures are stored numbers of any size: a count beyond 64 bits is 0, with a log line.
TEST(PlannedPlantCount, ACountBeyond64BitsIsZero) {
  // Each row leaves the range at another step. The second is the exact boundary: kMax / 2 + 1 is
  // 2^62, and twice that is 2^63, the first value that no longer fits. In the last, the product
  // with the estimate of 2 still fits and only the 1000 per cent share, a factor of 10, goes
  // beyond.
  const struct {
    int64_t per_da, estimated;
    double decares;
    int64_t dead;
  } cases[] = {
      {kMax, 2, 0, 0},                                         // The product of the stored numbers.
      {kMax / 2 + 1, 0, 2, 0},                                 // By the geometry's area.
      {2000, 0, 1e300, 0},                                     // A huge area.
      {2000, 0, std::numeric_limits<double>::quiet_NaN(), 0},  // An area that is no number.
      {kMax / 4, 2, 0, 1000},                                  // The share of dead plants.
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, so that a line logged by an earlier one cannot satisfy the
    // check.
    const fixture::LogCapture log;
    EXPECT_EQ(plannedPlantCount(c.per_da, c.estimated, c.decares, "Suppleringsplanting", c.dead), 0)
        << c.per_da << " " << c.decares;
    EXPECT_THAT(log.Text(), HasSubstr("A planned plant count overflows 64 bits, using 0"));
  }
}

// Stores the parent "job-1" with a work team number before each test, so measures that refer to it
// find a parent on the device. The year comes from the app's clock by the same conversion as in
// DrawJobNumber, which keeps the expected job numbers right in any year.
class JobRulesTest : public ::testing::Test {
 protected:
  JobRulesTest() {
    app_.Put(kJobs, "job-1", {{"_workTeamOrgNumPL", "987654321"}});
    year_ = oqtime::ToCivil(app_.app().clock().Now(), oqtime::DeviceLocation()).year;
  }

  // The rules applied to a new feature of the collection, as the save applies them.
  pb::PBValues Save(std::string_view collection, const ValueMap& attributes) {
    pb::PBValues values = app_.Values(collection, attributes);
    setSkogkulturStuff(*app_.state(), *Col(collection), values);
    // Called separately because setSkogkulturStuff does not include the parking rule.
    setParkingReferenceCollection(*app_.state(), *Col(collection), values);
    return values;
  }
  model::CollectionPtr Col(std::string_view collection) {
    return app_.Open(collection)->db().GetTheCollection().value();
  }
  // Reads from values in memory, such as those Save returns; app_.Stored reads what the local
  // store holds instead.
  Value Get(std::string_view collection, const pb::PBValues& values, std::string_view name) {
    return fixture::StoredValue(*Col(collection), values, name);
  }

  fixture::PlannerApp app_;
  int year_ = 0;
};

TEST_F(JobRulesTest, TheFirstMeasureDrawsTheJobNumberAndItsSiblingsCopyIt) {
  // The counter is set for the parent collection, not for the measures' own, because the rule
  // draws by the parent's name.
  app_.sync().SetNextAtomicInt(kJobs, 17);
  const pb::PBValues first =
      Save(kStands, {{"_globalId", "m-1"}, {"_parentGlobalId", "job-1"}, {"_type", "Standard"}});
  EXPECT_EQ(Get(kStands, first, "_job_nr"), Value(int64_t{year_} * 10000 + 17));
  EXPECT_EQ(Get(kStands, first, "_number"), Value(1));
  EXPECT_EQ(Get(kStands, first, "_title"), Value("Standard 1"));

  // The first measure is stored by hand with the numbers it got, which makes it a sibling that the
  // next save can find.
  app_.Put(kStands, "m-1",
           {{"_parentGlobalId", "job-1"}, {"_job_nr", year_ * 10000 + 17}, {"_number", 1}});
  // Number 1 is taken by m-1, so this measure gets 2, and its title joins bestand, type, running
  // number and teignavn in that order.
  const pb::PBValues second = Save(kStands, {{"_globalId", "m-2"},
                                             {"_parentGlobalId", "job-1"},
                                             {"_type", "Standard"},
                                             {"bestand", 7},
                                             {"teignavn", "Nordteigen"}});
  EXPECT_EQ(Get(kStands, second, "_job_nr"), Value(int64_t{year_} * 10000 + 17));
  EXPECT_EQ(Get(kStands, second, "_number"), Value(2));
  EXPECT_EQ(Get(kStands, second, "_title"), Value("B7 Standard 2 Nordteigen"));
  // The counter was drawn once.
  app_.sync().server().ClearRequests();
  // Any job number above 0 ends the numbering at once. The 9 therefore stays although the next
  // number after m-1 would be 2, and no request for the counter goes out.
  const pb::PBValues again =
      Save(kStands,
           {{"_globalId", "m-2"}, {"_parentGlobalId", "job-1"}, {"_job_nr", 5}, {"_number", 9}});
  EXPECT_EQ(Get(kStands, again, "_number"), Value(9));  // A numbered measure keeps its number.
  EXPECT_EQ(app_.sync().server().RequestCount("/sync/{collection}/atomic_int"), 0u);
}

TEST_F(JobRulesTest, APlantSaleTakesItsNumberOnlyFromAnotherPlantSale) {
  app_.sync().SetNextAtomicInt(kJobs, 40);
  app_.Put(kSale, "sale-1",
           {{"_parentGlobalId", "job-1"},
            {"_type", "Plantesalg"},
            {"_job_nr", 20250003},
            {"_number", 1}});
  app_.Put(kSale, "planting-1",
           {{"_parentGlobalId", "job-1"}, {"_job_nr", 20250004}, {"_number", 2}});
  // A planting copies whatever sibling comes first.
  const pb::PBValues planting =
      Save(kSale, {{"_globalId", "planting-2"}, {"_parentGlobalId", "job-1"}});
  EXPECT_EQ(Get(kSale, planting, "_job_nr"), Value(20250003));
  // The running number follows the largest among all siblings, here 2, even though the job number
  // was copied from the sibling numbered 1.
  EXPECT_EQ(Get(kSale, planting, "_number"), Value(3));

  // This sibling has no type and so is no plant sale: the sale must pass over its 20250009 and
  // draw 40 from the counter. The plant sale stored above lies in another collection and is not
  // searched.
  app_.Put(kTending, "t-1", {{"_parentGlobalId", "job-1"}, {"_job_nr", 20250009}});
  const pb::PBValues sale = Save(
      kTending, {{"_globalId", "sale-2"}, {"_parentGlobalId", "job-1"}, {"_type", "Plantesalg"}});
  EXPECT_EQ(Get(kTending, sale, "_job_nr"), Value(int64_t{year_} * 10000 + 40));
}

TEST_F(JobRulesTest, AFailingCounterLeavesTheJobNumberAtZeroUntilTheNextSave) {
  // The rule writes 0 before it asks the server, which is the value expected after the error. The
  // running number is settled from the siblings before that and does not depend on the counter.
  app_.sync().server().Inject(standin::Fault::WithStatus(500).On("/sync/{collection}/atomic_int"));
  const pb::PBValues failed = Save(kStands, {{"_globalId", "m-1"}, {"_parentGlobalId", "job-1"}});
  EXPECT_EQ(Get(kStands, failed, "_job_nr"), Value(0));
  EXPECT_EQ(Get(kStands, failed, "_number"), Value(1));

  app_.sync().server().ClearFaults();
  app_.sync().SetNextAtomicInt(kJobs, 3);
  // The values carry no job number and no sibling has one, so the same measure asks the counter
  // again.
  const pb::PBValues drawn = Save(kStands, {{"_globalId", "m-1"}, {"_parentGlobalId", "job-1"}});
  EXPECT_EQ(Get(kStands, drawn, "_job_nr"), Value(int64_t{year_} * 10000 + 3));
}

// Offline, every save of a measure goes without a job number: its running number stays its own.
TEST_F(JobRulesTest, AMeasureSavedAgainWithoutAJobNumberKeepsItsRunningNumber) {
  app_.sync().server().Inject(standin::Fault::WithStatus(500).On("/sync/{collection}/atomic_int"));
  // The measure's own stored version holds number 1. If it counted as a sibling, the save below
  // would move the measure on to 2.
  app_.Put(kStands, "m-1", {{"_parentGlobalId", "job-1"}, {"_job_nr", 0}, {"_number", 1}});
  const pb::PBValues again =
      Save(kStands, {{"_globalId", "m-1"}, {"_parentGlobalId", "job-1"}, {"_number", 1}});
  EXPECT_EQ(Get(kStands, again, "_number"), Value(1));
  // Without a type and a teignavn nothing but the running number is left of the title once the
  // spaces are trimmed.
  EXPECT_EQ(Get(kStands, again, "_title"), Value("1"));

  // A sibling that holds the same number, or one without any, takes the next free one.
  app_.Put(kStands, "m-2", {{"_parentGlobalId", "job-1"}, {"_job_nr", 0}, {"_number", 2}});
  // One run has no number, the other collides with m-2. Both take the largest sibling number, 2,
  // plus one; since Save stores nothing for m-3, the second run meets the same siblings as the
  // first.
  for (const ValueMap& saved :
       {ValueMap{{"_globalId", "m-3"}, {"_parentGlobalId", "job-1"}},
        ValueMap{{"_globalId", "m-3"}, {"_parentGlobalId", "job-1"}, {"_number", 2}}}) {
    EXPECT_EQ(Get(kStands, Save(kStands, saved), "_number"), Value(3));
  }
}

// The counter's answer comes from the server: one that makes no job number leaves it at 0.
TEST_F(JobRulesTest, ACounterValueThatMakesNoJobNumberIsNotUsed) {
  // Adding kMax to the year's base overflows, and -5 would yield a number below this year's
  // series. Both are refused after the 0 was written, so 0 is what remains.
  for (const int64_t counter : {kMax, int64_t{-5}}) {
    app_.sync().SetNextAtomicInt(kJobs, counter);
    const fixture::LogCapture log;
    const pb::PBValues saved = Save(kStands, {{"_globalId", "m-1"}, {"_parentGlobalId", "job-1"}});
    EXPECT_EQ(Get(kStands, saved, "_job_nr"), Value(0)) << counter;
    EXPECT_THAT(log.Text(), HasSubstr("Unable to get job number atomic int for"));
  }
}

// The data covers the rules of the list: m-2 and m-3 share a number and a label and merge into one
// entry, m-4 has no number and is left out, t-1 comes from a second collection, and "other"
// belongs to another job.
TEST_F(JobRulesTest, TheParentListsItsMeasuresJobNumbersNewestFirst) {
  app_.Put(kStands, "m-1", {{"_parentGlobalId", "job-1"}, {"_job_nr", 20250003}});
  app_.Put(kStands, "m-2", {{"_parentGlobalId", "job-1"}, {"_job_nr", 20250012}});
  app_.Put(kStands, "m-3", {{"_parentGlobalId", "job-1"}, {"_job_nr", 20250012}});
  app_.Put(kStands, "m-4", {{"_parentGlobalId", "job-1"}});
  app_.Put(kTending, "t-1", {{"_parentGlobalId", "job-1"}, {"_job_nr", 20250007}});
  app_.Put(kStands, "other", {{"_parentGlobalId", "job-2"}, {"_job_nr", 20250099}});
  const pb::PBValues parent = Save(kJobs, {{"_globalId", "job-1"}});
  EXPECT_EQ(Get(kJobs, parent, "_job_nrs"),
            Value("20250012 (Planting), 20250007 (Ungskogpleie), 20250003 (Planting)"));
}

TEST_F(JobRulesTest, AStartDateReachesTheSiblingsThatDiffer) {
  app_.Put(kStands, "m-1", {{"_parentGlobalId", "job-1"}, {"start", 100.0}});
  // The stored version of the measure being saved deliberately differs from the new 300.5, so the
  // check below can tell whether the rule wrongly wrote to it as well.
  app_.Put(kStands, "m-2", {{"_parentGlobalId", "job-1"}, {"start", 200.5}});
  app_.Put(kStands, "m-9", {{"_parentGlobalId", "job-2"}, {"start", 100.0}});
  Save(kStands, {{"_globalId", "m-2"}, {"_parentGlobalId", "job-1"}, {"start", 300.5}});
  EXPECT_EQ(app_.Stored(kStands, "m-1", "start"), Value(300.5));
  EXPECT_EQ(app_.Stored(kStands, "m-2", "start"), Value(200.5));  // Left to its own save.
  EXPECT_EQ(app_.Stored(kStands, "m-9", "start"), Value(100.0));
}

TEST_F(JobRulesTest, TheLogNamesTheSiblingByItsIdNotByItsTitle) {
  // A stand's title holds the parcel's name, which may be the owner's.
  app_.Put(kStands, "m-1",
           {{"_parentGlobalId", "job-1"}, {"_title", "1 Kari Nordmann"}, {"start", 100.0}});
  const fixture::LogCapture log;
  // The name could reach the log in two ways: through the title built for m-2 from its teignavn,
  // and through the stored title of the sibling m-1 that is updated.
  Save(kStands, {{"_globalId", "m-2"},
                 {"_parentGlobalId", "job-1"},
                 {"teignavn", "Kari Nordmann"},
                 {"start", 300.5}});
  EXPECT_EQ(app_.Stored(kStands, "m-1", "start"), Value(300.5));
  EXPECT_THAT(log.Text(), HasSubstr("for field 'start' for sibling 'm-1'"));
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("Nordmann")));
}

TEST_F(JobRulesTest, WorkTeamsGoFromTheParentToWhatRefersToIt) {
  app_.Put(kStands, "m-1", {{"_parentGlobalId", "job-1"}});
  // A different number is already here, so the test shows that a push replaces an old value and
  // does not just fill a missing one.
  app_.Put(kStands, "m-2", {{"_parentGlobalId", "job-1"}, {"_workTeamOrgNumPL", "111"}});
  app_.Put("UMRegistreringerPunkt", "p-1", {{"_parentGlobalId", "job-1"}});
  app_.Put("EHPUngskogpleieGeom", "e-1", {{"_parentGlobalId", "job-1"}});
  // The geometry id serves as the mark of a write: it has to grow when the feature is stored again
  // and stay the same when it is not.
  const int64_t before = app_.Feature(kStands, "m-1")->Geometry.GeometryId;

  // The parent's save pushes its new numbers; an empty one clears nothing.
  Save(kJobs, {{"_globalId", "job-1"}, {"_workTeamOrgNumPL", "222"}, {"_workTeamOrgNumUP", ""}});
  EXPECT_EQ(app_.Stored(kStands, "m-1", "_workTeamOrgNumPL"), Value("222"));
  EXPECT_EQ(app_.Stored(kStands, "m-2", "_workTeamOrgNumPL"), Value("222"));
  EXPECT_EQ(app_.Stored("UMRegistreringerPunkt", "p-1", "_workTeamOrgNumPL"), Value("222"));
  EXPECT_EQ(app_.Stored("EHPUngskogpleieGeom", "e-1", "_workTeamOrgNumPL"), nullptr);
  EXPECT_GT(app_.Feature(kStands, "m-1")->Geometry.GeometryId, before);

  // A measure's save copies the stored parent's numbers, into its own values too.
  const pb::PBValues measure = Save(kStands, {{"_globalId", "m-3"}, {"_parentGlobalId", "job-1"}});
  // Save did not store the parent's 222, so the stored parent still has the number from the
  // fixture's constructor. The measure's save takes that one and also sets the siblings back from
  // 222 to it.
  EXPECT_EQ(Get(kStands, measure, "_workTeamOrgNumPL"), Value("987654321"));
  EXPECT_EQ(app_.Stored(kStands, "m-1", "_workTeamOrgNumPL"), Value("987654321"));

  // Nothing changes for features that have the numbers.
  const int64_t unchanged = app_.Feature(kStands, "m-1")->Geometry.GeometryId;
  Save(kStands, {{"_globalId", "m-3"}, {"_parentGlobalId", "job-1"}});
  EXPECT_EQ(app_.Feature(kStands, "m-1")->Geometry.GeometryId, unchanged);

  // A parent that is not on the device is no failure.
  ASSERT_OK_AND_ASSIGN(const WorkTeamOrgNums none,
                       setSkogkulturWorkTeamOrgNums(*app_.state(), "job-404"));
  EXPECT_TRUE(none.empty());
}

// Keeps the writes that the rules announce to nobody, as "COLLECTION/ID".
class SilentWrites final : public CollectionChanges {
 public:
  // Events sent here are dropped unrecorded, so a write announced in this way would be missing
  // from the list that the test checks.
  void CollectionUpdated(const std::string&, const std::vector<std::string>&,
                         const std::vector<std::string>&) override {}
  void UpdateEvent(const pb::PBCallback&) override {}
  void WrittenSilently(const std::string& collection, const std::vector<std::string>& updated,
                       const std::vector<std::string>&) override {
    for (const std::string& id : updated) written.push_back(collection + "/" + id);
  }
  std::vector<std::string> written;
};

TEST_F(JobRulesTest, WritesToOtherFeaturesAreToldAsSilentOnes) {
  const auto silent = std::make_shared<SilentWrites>();
  // The state shares ownership of the recorder, and the test keeps its own pointer to read the
  // list afterwards.
  app_.Update([&](PlannerState& s) { s.changes = silent; });
  app_.Put(kStands, "m-1", {{"_parentGlobalId", "job-1"}, {"start", 100.0}});
  app_.Put(kStands, "m-2", {{"_parentGlobalId", "job-1"}, {"start", 300.5}});
  Save(kStands, {{"_globalId", "m-3"}, {"_parentGlobalId", "job-1"}, {"start", 300.5}});
  // Looks for one entry and not for an exact list, since the same save also brings the work team
  // numbers to siblings, which may add entries.
  EXPECT_THAT(silent->written, ::testing::Contains(std::string(kStands) + "/m-1"));
  // The feature being saved is announced by its own save.
  EXPECT_THAT(silent->written, ::testing::Not(::testing::Contains(std::string(kStands) + "/m-3")));

  // Emptied so that the entries of the first save cannot satisfy the check on the parent's save.
  silent->written.clear();
  Save(kJobs, {{"_globalId", "job-1"}, {"_workTeamOrgNumPL", "222"}});
  EXPECT_THAT(silent->written, ::testing::IsSupersetOf(
                                   {std::string(kStands) + "/m-1", std::string(kStands) + "/m-2"}));
}

TEST_F(JobRulesTest, PlantNumbersComeFromIntegerAreas) {
  // The estimate of 3 goes before the area: 200 times 3 is 600.
  const pb::PBValues estimated =
      Save(kStands,
           {{"_globalId", "m-1"}, {"plants_per_da", 200}, {"estimated_area", 3}, {"area", 5.0}});
  EXPECT_EQ(Get(kStands, estimated, "num_plants"), Value(600));
  // An area kept as a decimal number counts as none.
  const pb::PBValues decimal = Save(
      kStands, {{"_globalId", "m-2"}, {"plants_per_da", 200}, {"area", 5.0}, {"num_plants", 7}});
  EXPECT_EQ(Get(kStands, decimal, "num_plants"), Value(7));
  // Stored numbers of any size: a product beyond 64 bits leaves the number as it was.
  for (const ValueMap& huge :
       {ValueMap{{"plants_per_da", kMax}, {"estimated_area", 2}, {"num_plants", 7}},
        ValueMap{{"plants_per_da", 3}, {"area", kMax / 2}, {"num_plants", 7}}}) {
    const fixture::LogCapture log;
    // The 7 survives because the rule returns on overflow before it writes. The two rows overflow
    // by way of the estimated and the plain area, kMax times 2 and 3 times half of kMax.
    EXPECT_EQ(Get(kStands, Save(kStands, huge), "num_plants"), Value(7));
    EXPECT_THAT(log.Text(), HasSubstr("Unable to set num_plants"));
  }

  // No area is stored here, so the 0.75 decares passed to the call decide: 2000 times 0.75 is
  // 1500.
  pb::PBValues stamped = app_.Values(kStands, {{"plants_per_da", 2000}, {"job_type", "Planting"}});
  setSkogkulturGeoStuff(*app_.state(), *Col(kStands), stamped, 0.75);
  EXPECT_EQ(Get(kStands, stamped, "_plants_total"), Value(1500));
  // Without plants per decare there is no total, and a collection outside the job none either.
  pb::PBValues unplanned = app_.Values(kStands, {{"_plants_total", 9}});
  setSkogkulturGeoStuff(*app_.state(), *Col(kStands), unplanned, 0.75);
  EXPECT_EQ(Get(kStands, unplanned, "_plants_total"), Value(9));
}

TEST_F(JobRulesTest, AParkingPointGetsItsReferenceAndJobsHaveKeys) {
  // The values have no reference yet, so the rule fills in "sk"; the next save brings its own and
  // keeps it.
  const pb::PBValues parking = Save("UMRegistreringerPunkt", {{"_globalId", "p-1"}});
  EXPECT_EQ(Get("UMRegistreringerPunkt", parking, "_referenceCollection"), Value("sk"));
  const pb::PBValues kept =
      Save("UMRegistreringerPunkt", {{"_globalId", "p-1"}, {"_referenceCollection", "x"}});
  EXPECT_EQ(Get("UMRegistreringerPunkt", kept, "_referenceCollection"), Value("x"));

  const auto& state = *app_.state();
  EXPECT_EQ(SkogkulturParentCollection(state), kJobs);
  // A parent's key is its own id and a measure's key is its parent's id, so all saves of one job
  // meet on the same key. A point that refers to no parent gets an empty one.
  EXPECT_EQ(SkogkulturJobKey(state, *Col(kJobs), app_.Values(kJobs, {{"_globalId", "job-1"}})),
            "job-1");
  EXPECT_EQ(SkogkulturJobKey(state, *Col(kStands),
                             app_.Values(kStands, {{"_globalId", "m"}, {"_parentGlobalId", "j"}})),
            "j");
  EXPECT_EQ(SkogkulturJobKey(state, *Col("UMRegistreringerPunkt"),
                             app_.Values("UMRegistreringerPunkt", {{"_globalId", "p"}})),
            "");
}

}  // namespace
}  // namespace ovra::planner

namespace ovra::planner {
namespace {

TEST(RemoveSkogkulturFeature, TakesTheJobAndItsMeasuresOffTheDevice) {
  fixture::PlannerApp app;
  // Opens every measure collection configured under the parent, so the removal finds them all; the
  // next test leaves out the ones without work.
  for (const auto& child :
       orgconfig::Children(app.state()->orgConfig->sync().collections(), fixture::kJobs)) {
    app.Open(child.collectionname());
  }
  app.Put(fixture::kJobs, "job-1");
  app.Put(fixture::kJobs, "job-2");
  // One measure for each job: m-1 must go with job-1, while m-2 has to survive in the same
  // collection.
  app.Put(fixture::kStands, "m-1", {{"_parentGlobalId", "job-1"}});
  app.Put(fixture::kStands, "m-2", {{"_parentGlobalId", "job-2"}});
  const BoolResult removed = RemoveSkogkulturFeature(app.env(), app.state(), "job-1");
  EXPECT_EQ(removed.Failure, "");
  EXPECT_TRUE(removed.Success);
  EXPECT_FALSE(app.Feature(fixture::kJobs, "job-1"));
  EXPECT_FALSE(app.Feature(fixture::kStands, "m-1"));
  EXPECT_TRUE(app.Feature(fixture::kStands, "m-2"));
  EXPECT_EQ(app.sync().Rows(fixture::kStands).size(), 2u);  // Not a deletion on the server.

  // An empty configuration replaces the old one and names no parent collection, so the removal has
  // to answer with a failure text.
  app.env().Update([](PlannerState& state) { state.orgConfig = std::make_shared<pb::Config>(); });
  EXPECT_EQ(RemoveSkogkulturFeature(app.env(), app.state(), "job-2").Failure,
            "Feil i konfig, mangler 'Skogkultur' i konfigfil");
}

// The configuration names every kind of measure; a device holds the collections it has work in.
TEST(RemoveSkogkulturFeature, PassesOverTheMeasureCollectionsThatAreNotOnTheDevice) {
  fixture::PlannerApp app;
  // Just the job and stand collections get features here. The other configured ones are not
  // opened, and the removal must still succeed.
  app.Put(fixture::kJobs, "job-1");
  app.Put(fixture::kStands, "m-1", {{"_parentGlobalId", "job-1"}});
  const BoolResult removed = RemoveSkogkulturFeature(app.env(), app.state(), "job-1");
  EXPECT_EQ(removed.Failure, "");
  EXPECT_TRUE(removed.Success);
  EXPECT_FALSE(app.Feature(fixture::kJobs, "job-1"));
  EXPECT_FALSE(app.Feature(fixture::kStands, "m-1"));
}

}  // namespace
}  // namespace ovra::planner

namespace ovra::planner {
namespace {

TEST(Collections, ListTheDatabasesWithTheirConfigurationAndPermissions) {
  fixture::PlannerApp app;
  app.Open(fixture::kJobs);
  app.Open(fixture::kStands);
  const ByteResult answer = Collections(app.env(), app.state());
  ASSERT_EQ(answer.Failure, "");
  ASSERT_OK_AND_ASSIGN(const auto collections, wire::Decode<pb::PBCollections>(answer.Bytes));
  // Asserted and not just expected, because the code below indexes into the list and must not run
  // on a shorter one.
  ASSERT_EQ(collections.collections_size(), 2);
  // In order of name.
  const pb::PBCollection& jobs = collections.collections(1);
  EXPECT_EQ(jobs.name(), fixture::kJobs);
  EXPECT_EQ(jobs.appfeature(), "Skogkultur");
  ASSERT_GT(jobs.children_size(), 0);
  EXPECT_EQ(jobs.children(0).referencefield(), "_parentGlobalId");
  EXPECT_EQ(collections.collections(0).appfeature(), "SkogkulturGeom");
  ASSERT_GT(collections.collections(0).templates_size(), 0);
  EXPECT_TRUE(collections.collections(0).templates(0).has_editconfig());
}

}  // namespace
}  // namespace ovra::planner
