/*
 * Tests the job pages by driving a details engine the way the app does: open a page, send value
 * changes or button presses, then save, and read back what was stored. The engine keeps each open
 * page's edits in an edit state that the fixture shares, so a test can look at the records behind
 * a page between calls. Changes wait there until the save, except that a deleted plant row and a
 * chosen team reach the store at once. A page has to be opened before it is changed, shown as
 * ongoing or saved. Several tests make a save fail and run it again, to show that the edits
 * survive and that a plant total is not stored without the count of its change.
 */
#include "zedavudav/jobpages/pages.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <limits>
#include <ostream>

#include "devadav/features/features.h"
#include "model/collection/read_values.h"
#include "testing/app/layers.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/jobs_app/jobs_app.h"
#include "zedavudav/adminconfig/built_in.h"
#include "zedavudav/details/details.h"
#include "zedavudav/jobpages/assignment.h"

namespace ovra::jobpages {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// The three plant collections form a chain: a row points at its storage through _locationGlobalId,
// and a count points at its row through _plantsGlobalId. A row holds the total in _deltasum, while
// each count holds one change in delta.
constexpr char kStorages[] = "UMPlantelager";
constexpr char kPlantRows[] = "UMPlantelagerPlanter";
constexpr char kPlantCounts[] = "UMPlantelagerTelling";
constexpr char kInvoiceLines[] = "UMFakturalinje";

// The admin app's pages over the two jobs of the jobs fixture, saved through the core.
class JobPagesTest : public ::testing::Test {
 protected:
  // The collections for plant rows, plant counts and invoice lines are not opened here. Tests open
  // them with the fields they need, and one test depends on the count collection being absent at
  // first.
  JobPagesTest() {
    config_.EditConfigs = adminconfig::BuiltInEditConfigs();
    app_.Open("UMSluttrapport", {{"_workTeamOrgNum"}, {"_job_nr"}});
    app_.Open("UMDoneWork", {{"_subCollection"}, {"price_model"}});
    app_.AddTwoJobs();
    details::DetailsTables tables;
    AddJobPages(tables);
    // The tables are moved into the engine, so AddJobPages must have filled them by now. The
    // engine works on state_, which is how Kept can see what a page holds.
    engine_ = std::make_unique<details::Details>(state_, std::move(tables));
  }

  // Builds a fresh environment for each engine call. The callbacks capture the fixture itself, so
  // a value given to refused_ between two calls takes effect even in an environment built earlier.
  // Plant counts do not pass through the store callback, so stored_ does not list them; a test
  // that wants them to fail sets storeWithCore instead.
  details::PageEnv Env() {
    return {
        .app = app_,
        .config = config_,
        .tables = app_.pages().tables(),
        .contractors = app_.pages().contractors(),
        .language = "nb_NO",
        .store =
            [this](std::string_view encoded, const std::string& collection) {
              // The refusal comes before the record is noted, so stored_ lists the writes that
              // were attempted for real and leaves out the refused ones.
              if (collection == refused_)
                return std::string("Unable to persist feature:  disk full");
              stored_.push_back(collection);
              return appfeatures::SavePBSlimFeature_PBSlimFeature(app_, encoded, collection)
                  .Failure;
            },
        .announce = [this](const std::string& collection,
                           const std::vector<std::string>&) { announced_.push_back(collection); }};
  }

  // The child stays empty for a page of a whole job or storage; a measure's page names the measure
  // there.
  static svc::DetailsPageRequest Request(svc::DetailsPageType type, const std::string& id,
                                         const std::string& collection,
                                         const std::string& sub_collection,
                                         const std::string& child = "") {
    svc::DetailsPageRequest request;
    request.set_tabletype(type);
    request.mutable_jobid()->set_globalid(id);
    request.mutable_jobid()->set_collection(collection);
    request.mutable_jobid()->set_subcollection(sub_collection);
    request.set_globalidchild(child);
    return request;
  }

  static svc::DetailsPageRequest JobPage() {
    return Request(svc::SilviCultureJobs, "job-1", fixture::kJobs, fixture::kStands);
  }

  // The row is used for its source alone, which tells the engine what field the change is for. The
  // value comes from set, which has to fill the kind of value that fits the row, such as a
  // dropdown or an integer.
  Result<svc::EmptyResponse> Change(
      const svc::DetailsPageRequest& page, const svc::EditModelField& row,
      const std::function<void(svc::DetailsValueChangeRequest&)>& set) {
    svc::DetailsValueChangeRequest change;
    *change.mutable_source() = row.source();
    *change.mutable_pagerequest() = page;
    set(change);
    return engine_->DetailsValueChanged(Env(), change);
  }

  // A press is sent as a value change without a source. The button's id decides what happens:
  // "new" adds a row, and a row's global id deletes that row.
  Result<svc::EmptyResponse> Press(const svc::DetailsPageRequest& page, const std::string& id) {
    svc::DetailsValueChangeRequest change;
    *change.mutable_pagerequest() = page;
    change.mutable_button()->set_id(id);
    return engine_->DetailsValueChanged(Env(), change);
  }

  // The slot is dereferenced without a check, so a page of this type must have been opened first.
  // The result is a copy taken while the temporary from Lock() still lives; call this again after
  // a press to see rows added or removed.
  details::EditFeature Kept(svc::DetailsPageType type) { return **state_.Lock()->Slot(type); }

  static svc::DetailsPageRequest StoragePage() {
    return Request(svc::SilviCulturePlantStorages, "store-1", kStorages, kPlantRows);
  }

  // Types a new total into the row of the page's section.
  Result<svc::EmptyResponse> SetTotal(const svc::EditModelPage& page, int section, int64_t total) {
    // The section is an index into the page: 0 is the storage itself and its rows start at 1. The
    // page is used just to find the field, so a page read before earlier changes still serves, as
    // when a test types 55 and then 40.
    const auto& fields = page.sections(section).fields();
    const auto field = std::ranges::find(fields, "_deltasum", &svc::EditModelField::title);
    // A missing total becomes a failed result that ASSERT_OK reports, where going on would
    // dereference the end iterator.
    if (field == fields.end()) return Errorf("no total in section %v", section);
    return Change(StoragePage(), *field, [&](auto& c) { c.mutable_integer()->set_value(total); });
  }

  fixture::JobsApp app_;
  adminconfig::ZedaVudavConfig config_;
  // Declared before engine_, which is built on it. Members are destroyed in reverse order, so the
  // engine goes first.
  editstate::EditState state_;
  std::unique_ptr<details::Details> engine_;
  // Collections in the order the store callback got them, one entry per record. Tests compare it
  // with ElementsAre, so both the order and the number of writes count.
  std::vector<std::string> stored_;
  std::vector<std::string> announced_;
  std::string refused_;  // A collection whose records the store fails to write.
};

// Returns the first row with the title, in section order. It suits pages whose titles are unique;
// on a storage page several sections have a "_deltasum", which is why SetTotal takes a section.
// The reference points into the page, so the page must outlive it.
const svc::EditModelField& Row(const svc::EditModelPage& page, std::string_view title) {
  for (const auto& section : page.sections()) {
    for (const auto& row : section.fields()) {
      if (row.title() == title) return row;
    }
  }
  // Static, so that the reference returned after a failure stays valid and the test can run on to
  // report its other expectations.
  static const svc::EditModelField none;
  ADD_FAILURE() << "no row " << title;
  return none;
}

std::vector<std::string> Titles(const svc::EditModelPage& page) {
  std::vector<std::string> titles;
  for (const auto& section : page.sections()) {
    for (const auto& row : section.fields()) titles.push_back(row.title());
  }
  return titles;
}

// Gives the values that a choice sends back, not the texts shown to the user; those are in pretty.
std::vector<std::string> Options(const svc::EditModelField& row) {
  std::vector<std::string> values;
  for (const auto& option : row.dropdown().possiblevalues()) values.push_back(option.value());
  return values;
}

TEST_F(JobPagesTest, AJobPageShowsTheOrderCardAndSavesWhatWasChanged) {
  {
    // The teams must be in the directory before the page is opened, since the page's dropdown is
    // filled from them. The block ends the life of the directory handle before the engine runs.
    auto directory = app_.servers().auth().directory();
    pb::PBMachineTeams& teams = directory->FindOrganisation(fixture::kContractorOrgNum)->teams;
    for (const auto& [id, name] : {std::pair(12, "Lag 12"), std::pair(15, "Lag 15")}) {
      pb::PBMachineTeam& team = *teams.add_teams();
      team.set_id(id);
      team.set_name(name);
    }
  }
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, engine_->DetailsPage(Env(), JobPage()));
  // Without a table of the jobs page, the title is the owner's name alone.
  EXPECT_EQ(page.title(), "Bjørn Sæther");
  // The order has status "Bestilt" here. Once it is changed to "Kladd" below, the same page can be
  // deleted, even before the save.
  EXPECT_FALSE(page.deletable());
  const std::vector<std::string> titles = Titles(page);
  for (const char* shown :
       {"Entreprenør", "Lag", "Plantelager", "Koordinator", "Status ordre", "Kommentar faktura"}) {
    EXPECT_THAT(titles, Contains(shown));
  }
  EXPECT_THAT(titles, Not(Contains("Region")));
  EXPECT_THAT(titles, Not(Contains("Avsluttende kommentar")));
  EXPECT_EQ(Row(page, "Entreprenør").search().currentid(), fixture::kContractorOrgNum);
  // A team's value is the contractor's organisation number and the team's id joined by an
  // underscore: team 15 of 100000000 becomes "100000000_15". SetContractorTeam takes its choice in
  // the same form.
  EXPECT_THAT(Options(Row(page, "Lag")), ElementsAre("100000000_12", "100000000_15"));
  EXPECT_THAT(Row(page, "Lag").dropdown().possiblevalues(),
              Contains(::testing::Property(&svc::EditModelDropdownOption::pretty, "Lag 15")));
  EXPECT_EQ(Row(page, "Status ordre").dropdown().chosenvalue(), "Bestilt");
  EXPECT_EQ(Options(Row(page, "Status ordre")).size(), 7);
  EXPECT_EQ(Row(page, "Kommentar faktura").longtext().value(), "Halv pris");

  ASSERT_OK(Change(JobPage(), Row(page, "Status ordre"),
                   [](auto& c) { c.mutable_dropdown()->set_chosenvalue("Kladd"); }));
  ASSERT_OK(Change(JobPage(), Row(page, "Kommentar faktura"),
                   [](auto& c) { c.mutable_longtext()->set_value("Hel pris"); }));
  // The ongoing page is built from the kept edits, so it shows both changes while the store still
  // has the old values.
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage ongoing,
                       engine_->DetailsPageOngoing(Env(), JobPage()));
  EXPECT_EQ(Row(ongoing, "Status ordre").dropdown().chosenvalue(), "Kladd");
  EXPECT_TRUE(ongoing.deletable());

  ASSERT_OK(engine_->DetailsValueDone(Env(), JobPage()));
  // Both edits are fields of the job, so one record is written and the job's measure is left
  // alone.
  EXPECT_THAT(stored_, ElementsAre(fixture::kJobs));
  EXPECT_EQ(app_.Stored(fixture::kJobs, "job-1", "_UMPPlantingGeom_status"), "Kladd");
  EXPECT_EQ(app_.Stored(fixture::kJobs, "job-1", "_UMPPlantingGeom_invoice_comment"), "Hel pris");

  // With a table of the jobs page, the title has the statuses.
  ASSERT_OK(app_.pages().GetTable(app_, {}));
  // The page is still kept after the save, so it can be shown again without being opened anew.
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage titled,
                       engine_->DetailsPageOngoing(Env(), JobPage()));
  EXPECT_EQ(titled.title(), "Bjørn Sæther: Kladd");
}

// A contractor is chosen by a search change that has no source row; the search mode says what the
// id stands for. The choice is set on the job and on its measure at once, and both wait for the
// save.
TEST_F(JobPagesTest, AContractorIsSetOnTheJobAndItsMeasuresAndSavedWithThem) {
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, engine_->DetailsPage(Env(), JobPage()));
  svc::DetailsValueChangeRequest change;
  *change.mutable_pagerequest() = JobPage();
  change.mutable_search()->set_searchmode(svc::Contractor);
  change.mutable_search()->set_currentid("100000099");
  ASSERT_OK_AND_ASSIGN(svc::EmptyResponse answer, engine_->DetailsValueChanged(Env(), change));
  EXPECT_TRUE(answer.success());
  // The same message is sent again with a mode the page does not handle. It must fail without
  // disturbing the contractor already chosen, which the save below still writes.
  change.mutable_search()->set_searchmode(svc::ContractorTeam);
  EXPECT_THAT(engine_->DetailsValueChanged(Env(), change),
              FailsWith("unknown search mode ContractorTeam"));

  ASSERT_OK(engine_->DetailsValueDone(Env(), JobPage()));
  // The job is written before its measure. The retried save tests build on this order.
  EXPECT_THAT(stored_, ElementsAre(fixture::kJobs, fixture::kStands));
  EXPECT_EQ(app_.Stored(fixture::kJobs, "job-1", "_workTeamOrgNumPL"), "100000099");
  EXPECT_EQ(app_.Stored(fixture::kStands, "stand-1", "_workTeamOrgNumPL"), "100000099");
}

// A record of the job page that the store fails to write, and a field of it that another user
// changes meanwhile.
struct FailingRecord {
  std::string name, collection, id, field;
  // GoogleTest finds this function through the argument's type and prints the name in its
  // messages. Without it, the parameter would be printed as raw bytes.
  friend void PrintTo(const FailingRecord& record, std::ostream* out) { *out << record.name; }
};

class RetriedSaveTest : public JobPagesTest, public ::testing::WithParamInterface<FailingRecord> {};

// A save that fails leaves the page as the user left it: saved again, it stores the user's edits
// on the records as they are stored by then, and puts back nothing that another stored meanwhile.
TEST_P(RetriedSaveTest, KeepsWhatOthersStoredMeanwhile) {
  const FailingRecord& failing = GetParam();
  fixture::ServerFeature stored;
  // Starts from the fixture's own record, so that the other user's version has all its attributes
  // and its geometry and differs in one field only.
  for (fixture::ServerFeature& feature : fixture::TwoJobs()) {
    if (feature.global_id == failing.id) stored = std::move(feature);
  }
  // Another user's change of the record, which a sync brings in.
  const auto others_store = [&](const char* value) {
    // The change is made in the kept copy, so the second call replaces "Ola" with "Per" and leaves
    // the other attributes as they were.
    stored.attributes[failing.field] = value;
    app_.Pull(stored.collection, stored.global_id, stored.attributes, stored.geom);
  };
  ASSERT_OK(engine_->DetailsPage(Env(), JobPage()));
  svc::DetailsValueChangeRequest contractor;
  *contractor.mutable_pagerequest() = JobPage();
  contractor.mutable_search()->set_searchmode(svc::Contractor);
  contractor.mutable_search()->set_currentid("100000099");
  ASSERT_OK(engine_->DetailsValueChanged(Env(), contractor));

  // The record changes once before the failing save and once after it. A retry that wrote the
  // record as it was when the page opened would bring back the first value, and one that reused
  // what the failed save had prepared would bring back "Ola". Only an edit laid on the record as
  // stored at the retry keeps "Per".
  others_store("Ola");
  refused_ = failing.collection;
  EXPECT_THAT(engine_->DetailsValueDone(Env(), JobPage()), FailsWith("disk full"));
  refused_.clear();
  others_store("Per");
  ASSERT_OK(engine_->DetailsValueDone(Env(), JobPage()));
  EXPECT_EQ(app_.Stored(failing.collection, failing.id, failing.field), "Per");
  EXPECT_EQ(app_.Stored(failing.collection, failing.id, "_workTeamOrgNumPL"), "100000099");
}

// The job case fails on the first write of the save. The measure case fails when the job has
// already been written, so its retry starts from a page that is half saved. The last argument
// makes the test names, which must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ParentOrChild, RetriedSaveTest,
    ::testing::Values(FailingRecord{"Job", fixture::kJobs, "job-1", "_UMPPlantingGeom_coord"},
                      FailingRecord{"Measure", fixture::kStands, "stand-1", "start"}),
    [](const auto& info) { return info.param.name; });

// Calls SetContractorTeam directly on a copy of the kept page. The team goes into an end report
// whose id is the job's id followed by "_UMPPlantingGeom", and it is written at once instead of
// waiting for the page's save.
TEST_F(JobPagesTest, ATeamChoiceIsStoredInTheEndReportAndResetsItsWorkStatus) {
  app_.Put("UMSluttrapport", "job-1_UMPPlantingGeom",
           {{"workStatus", "Completed"}, {"_workTeamOrgTeams", "12"}});
  ASSERT_OK(engine_->DetailsPage(Env(), JobPage()));
  details::EditFeature state = Kept(svc::SilviCultureJobs);
  const auto report = [&](std::string_view name) {
    return app_.Stored("UMSluttrapport", "job-1_UMPPlantingGeom", name);
  };
  // Team 12 is the one the report already has, so choosing it again keeps the status "Completed".
  ASSERT_OK(SetContractorTeam(Env(), state, "100000000_12"));
  EXPECT_EQ(report("workStatus"), "Completed");
  // Team 15 differs from the stored 12, so the status that belonged to the former team is emptied.
  ASSERT_OK(SetContractorTeam(Env(), state, "100000000_15"));
  EXPECT_EQ(report("workStatus"), "");
  EXPECT_EQ(report("_workTeamOrgTeams"), "15");
  EXPECT_EQ(report("_workTeamOrgNum"), "100000000");
  EXPECT_EQ(report("_parentGlobalId"), "job-1");
  // Both choices announce the collection, including the first, which left the work status as it
  // was.
  EXPECT_THAT(announced_, ElementsAre("UMSluttrapport", "UMSluttrapport"));
  // This value has three parts between its underscores, where a team choice has two, so it is
  // refused.
  EXPECT_THAT(SetContractorTeam(Env(), state, "100000000_15_1"),
              FailsWith("unable to set team (1, 3)"));
  // Only the end report was stored; the job waits for its save.
  EXPECT_THAT(stored_, IsEmpty());
}

TEST_F(JobPagesTest, ATeamChoiceKeepsTheEndReportsGeometry) {
  const std::string id = "job-1_UMPPlantingGeom";
  // The point gives the report a place of its own. Choosing a team rewrites some attributes of the
  // record, and the write must carry the geometry along.
  const geometry::Geometry placed = geometry::Point{fixture::kStandCorner};
  app_.Put("UMSluttrapport", id, {{"workStatus", "Started"}}, placed);
  ASSERT_OK(engine_->DetailsPage(Env(), JobPage()));
  details::EditFeature state = Kept(svc::SilviCultureJobs);
  ASSERT_OK(SetContractorTeam(Env(), state, "100000000_15"));
  EXPECT_EQ(app_.Stored("UMSluttrapport", id, "_workTeamOrgTeams"), "15");
  // Stored gives a single attribute, so the whole record is read from the database to get at its
  // geometry.
  ASSERT_OK_AND_ASSIGN(
      const std::optional<model::DBFeature> report,
      app_.snapshot().GetSyncDb("UMSluttrapport").value()->db().GetFeatureForGlobalId(id));
  ASSERT_TRUE(report);
  EXPECT_TRUE(geometry::Equals(report->Geometry.Geometry(), &placed));
}

// An end report that cannot hold the team lost the contractor's work status to a choice that was
// answered as made, and recorded no team.
TEST_F(JobPagesTest, ATeamThatTheEndReportCannotHoldIsNotChosen) {
  const std::string id = "job-1_UMPPlantingGeom";
  app_.Put("UMSluttrapport", id, {{"workStatus", "Completed"}});
  // The layer is the one the fixture opened, with the team field taken out. The report is put in
  // place first, so a record with a status exists when its collection loses the field.
  featurelayer::FeatureLayerInfo layer =
      fixture::AppLayer("UMSluttrapport", {{"_workTeamOrgNum"}, {"_job_nr"}});
  std::erase_if(layer.Fields, [](const auto& field) { return field.Name == "_workTeamOrgTeams"; });
  app_.servers().sync().SetLayer("UMSluttrapport", layer);
  // The changed layer reaches the local collection through this sync. It has to come before the
  // page is opened and the team is chosen.
  ASSERT_OK(app_.dbs().GetSyncDb("UMSluttrapport").value()->TriggerSync({}));
  ASSERT_OK(engine_->DetailsPage(Env(), JobPage()));
  details::EditFeature state = Kept(svc::SilviCultureJobs);
  EXPECT_THAT(SetContractorTeam(Env(), state, "100000000_15"),
              FailsWith("unable to record the team in UMSluttrapport"));
  // The choice fails as a whole: had the status been emptied before the missing field was noticed,
  // it would be lost with no team to show for it.
  EXPECT_EQ(app_.Stored("UMSluttrapport", id, "workStatus"), "Completed");
  EXPECT_THAT(announced_, IsEmpty());
}

TEST_F(JobPagesTest, AMeasurePageHasItsDoneWorkAndTheCountsOfItsStand) {
  // count-1 names the measure by its global id and belongs on the page. count-2 names the job and
  // a stand label only, so it could match by label alone.
  app_.Open("UMPlantingTelling", {{"_parentGlobalId"}});
  app_.Put("UMPlantingTelling", "count-1",
           {{"_parentGlobalId", "job-1"}, {"_geomGlobalId", "stand-1"}});
  app_.Put("UMPlantingTelling", "count-2", {{"_parentGlobalId", "job-1"}, {"bestand_str", "7"}});
  const svc::DetailsPageRequest request =
      Request(svc::SilviCultureJobsChild, "job-1", fixture::kJobs, fixture::kStands, "stand-1");
  ASSERT_OK(engine_->DetailsPage(Env(), request));
  const details::EditFeature state = Kept(svc::SilviCultureJobsChild);
  std::vector<std::string> children;
  // A measure and its done work share the same global id, so the collection's name is put in front
  // to tell them apart.
  for (const auto& child : state.Children) {
    children.push_back(child.col->Name + "/" +
                       model::GlobalIdFromValuesNoErr(*child.col, child.feature.values()));
  }
  // count-2 has a stand label, and the measure none.
  EXPECT_THAT(children, ElementsAre("UMPPlantingGeom/stand-1", "UMDoneWork/stand-1",
                                    "UMPlantingTelling/count-1"));
  ASSERT_OK_AND_ASSIGN(const svc::DetailsPageSaveResponse saved,
                       engine_->DetailsValueDone(Env(), request));
  EXPECT_EQ(saved.globalidforchild(), "stand-1");
  // Nothing was edited, and the job is only shown.
  EXPECT_THAT(stored_, Not(Contains(fixture::kJobs)));

  const fixture::LogCapture log;
  EXPECT_THAT(engine_->DetailsPage(Env(), Request(svc::SilviCultureJobsChild, "job-1",
                                                  fixture::kJobs, fixture::kStands, "nowhere")),
              FailsWith("missing feature 'nowhere'"));
}

// A measure's page gives the done work the measure's price model when it opens, when the planner
// has changed it since. The done work was then saved whole, as the page had read it, so what the
// contractor reported while the page was open was put back to nothing.
TEST_F(JobPagesTest, AMeasurePageSavesTheDoneWorkAsItIsStoredNow) {
  // The measure needs a price model of its own here, so its collection is opened again with that
  // field added to the usual ones.
  std::vector<fixture::FieldSpec> measure_fields = fixture::MeasureFields();
  measure_fields.push_back({"price_model"});
  app_.Open(fixture::kStands, measure_fields);
  const geometry::Geometry stand = fixture::Rectangle(fixture::kStandCorner, 100, 100);
  // The measure says "Per dekar" and the done work below says "Timespris". The difference is what
  // makes opening the page change the done work, with no edit by the user.
  app_.Put(fixture::kStands, "stand-1",
           {{"_parentGlobalId", "job-1"},
            {"_type", "Planting"},
            {"_job_nr", "1001"},
            {"price_model", "Per dekar"}},
           stand);
  ValueMap done_work = {{"_parentGlobalId", "job-1"},
                        {"_subCollection", fixture::kStands},
                        {"_workTeamOrgNum", fixture::kContractorOrgNum},
                        {"_createdBy", "contractor"},
                        {"_created_Date", 1'700'000'000.0},
                        {"price_model", "Timespris"}};
  app_.Put("UMDoneWork", "stand-1", done_work, stand);
  const svc::DetailsPageRequest request =
      Request(svc::SilviCultureJobsChild, "job-1", fixture::kJobs, fixture::kStands, "stand-1");
  ASSERT_OK(engine_->DetailsPage(Env(), request));

  // The contractor's number arrives after the page has read the done work. The page's copy lacks
  // it, so saving that copy whole would lose the 800.
  done_work["numPlanted"] = int64_t{800};
  app_.Put("UMDoneWork", "stand-1", done_work, stand);
  // Makes sure that the number is in the store before the save; otherwise the last expectation
  // would say nothing about what the save did.
  ASSERT_EQ(app_.Stored("UMDoneWork", "stand-1", "numPlanted"), int64_t{800});
  ASSERT_OK(engine_->DetailsValueDone(Env(), request));
  EXPECT_THAT(stored_, Contains("UMDoneWork"));
  EXPECT_EQ(app_.Stored("UMDoneWork", "stand-1", "price_model"), "Per dekar");
  EXPECT_EQ(app_.Stored("UMDoneWork", "stand-1", "numPlanted"), int64_t{800});
}

class PlantStorageTest : public JobPagesTest {
 protected:
  // Each row starts with a single count equal to its total, 40 and 10. Tests that need counts and
  // total to disagree add further counts themselves.
  PlantStorageTest() {
    app_.Open(kPlantRows, {{"_deltasum", "Integer"}, {"referencenumber"}});
    app_.Open(kPlantCounts, {{"delta", "Integer"}, {"_modifiedByName"}});
    app_.Put(kStorages, "store-1", {{"name", "Lia"}});
    app_.Put(kPlantRows, "row-1", {{"_locationGlobalId", "store-1"}, {"_deltasum", 40}});
    app_.Put(kPlantRows, "row-2", {{"_locationGlobalId", "store-1"}, {"_deltasum", 10}});
    app_.Put(kPlantCounts, "count-1", {{"_plantsGlobalId", "row-1"}, {"delta", 40}});
    app_.Put(kPlantCounts, "count-2", {{"_plantsGlobalId", "row-2"}, {"delta", 10}});
  }
};

TEST_F(PlantStorageTest, ShowsARowSectionEachWithADeleteButtonAndANewRowButton) {
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, engine_->DetailsPage(Env(), StoragePage()));
  EXPECT_EQ(page.title(), "Plantelager");
  EXPECT_TRUE(page.deletable());
  // The storage's own section comes first, then one for each of the two rows, then one for the
  // button that adds a row: 1 + 2 + 1 = 4.
  ASSERT_EQ(page.sections_size(), 4);
  // The delete button is the last field of its row's section, and its id is the row's global id,
  // which a press sends back.
  EXPECT_EQ(page.sections(1).fields().rbegin()->button().id(), "row-1");
  EXPECT_EQ(page.sections(1).fields().rbegin()->section(), 1);
  EXPECT_EQ(page.sections(2).fields().rbegin()->button().id(), "row-2");
  const svc::EditModelField& add = page.sections(3).fields(0);
  EXPECT_EQ(add.button().id(), "new");
  // A field's section number need not be the index of its section in the page: this button is at
  // index 3 and carries 4.
  EXPECT_EQ(add.section(), 4);
  // The sort index runs on from section to section, from 0 and without gaps or restarts, so it
  // orders the whole page.
  int64_t next = 0;
  for (const auto& section : page.sections()) {
    for (const auto& row : section.fields()) EXPECT_EQ(row.sortix(), next++);
  }
}

TEST_F(PlantStorageTest, AddsAndDeletesOnlyItsOwnRows) {
  // Both pages are opened, so that each has a kept state that a misdirected press could damage.
  // The checks after the presses cover both states and the stored measure.
  ASSERT_OK(engine_->DetailsPage(Env(), JobPage()));
  ASSERT_OK(engine_->DetailsPage(Env(), StoragePage()));
  // The buttons act on a plant storage's page, and a delete on one of its rows.
  svc::DetailsPageRequest job_page = JobPage();
  EXPECT_THAT(Press(job_page, "new"), FailsWith("Button new does not belong to this page"));
  EXPECT_THAT(Press(job_page, "row-1"), FailsWith("does not belong to this page"));
  // stand-1 exists, but it is not a row of this storage. A button id is accepted only if it fits
  // the page it was pressed on.
  EXPECT_THAT(Press(StoragePage(), "stand-1"), FailsWith("does not belong to this page"));
  EXPECT_EQ(Kept(svc::SilviCultureJobs).Children.size(), 1);
  EXPECT_EQ(Kept(svc::SilviCulturePlantStorages).Children.size(), 2);
  EXPECT_FALSE(app_.Stored(fixture::kStands, "stand-1", "_parentGlobalId").IsNull());

  ASSERT_OK(Press(StoragePage(), "new"));
  ASSERT_OK(Press(StoragePage(), "new"));
  details::EditFeature state = Kept(svc::SilviCulturePlantStorages);
  ASSERT_EQ(state.Children.size(), 4);
  // New rows are appended after the two stored ones, so they are at index 2 and 3.
  const auto& added = state.Children[3];
  EXPECT_EQ(fixture::StoredValue(*added.col, added.feature.values(), "_locationGlobalId"),
            "store-1");
  // Nothing was typed into either new row, so equal bytes would mean that they also share a global
  // id.
  EXPECT_NE(state.Children[2].feature.values().SerializeAsString(),
            added.feature.values().SerializeAsString());

  // Four rows become three, and the record is gone from the store without a call to
  // DetailsValueDone: a delete does not wait for the save.
  ASSERT_OK(Press(StoragePage(), "row-2"));
  EXPECT_EQ(Kept(svc::SilviCulturePlantStorages).Children.size(), 3);
  EXPECT_TRUE(app_.Stored(kPlantRows, "row-2", "_locationGlobalId").IsNull());
}

TEST_F(PlantStorageTest, ASaveRecordsTheChangeOfEachRowsTotal) {
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, engine_->DetailsPage(Env(), StoragePage()));
  const auto& first_row = page.sections(1).fields();
  const auto total = std::ranges::find(first_row, "_deltasum", &svc::EditModelField::title);
  ASSERT_NE(total, first_row.end());
  // The counts of row-1 sum to 40, so a total of 55 calls for a new count of 55 - 40 = 15. The old
  // count stays, and the two then sum to the new total.
  ASSERT_OK(Change(StoragePage(), *total, [](auto& c) { c.mutable_integer()->set_value(55); }));
  ASSERT_OK(engine_->DetailsValueDone(Env(), StoragePage()));
  // The row is the only record that goes through the store callback; the new count is looked up in
  // its own collection below.
  EXPECT_THAT(stored_, ElementsAre(kPlantRows));
  EXPECT_EQ(app_.Stored(kPlantRows, "row-1", "_deltasum"), int64_t{55});

  const auto db = app_.dbs().GetSyncDb(kPlantCounts).value();
  const auto col = db->db().GetTheCollection().value();
  const auto counts =
      db->db().GetFeaturesByIndexedAttribute({}, "_plantsGlobalId", Value("row-1")).value();
  std::vector<int64_t> deltas;
  for (const auto& count : counts) {
    deltas.push_back(model::IntValueForAttrNameNoErr(*col, count.Values, "delta"));
  }
  EXPECT_THAT(deltas, ::testing::UnorderedElementsAre(40, 15));
  // The unchanged row has no new count.
  EXPECT_EQ(db->db().GetFeaturesByIndexedAttribute({}, "_plantsGlobalId", Value("row-2"))->size(),
            1);
}

// Plants taken out in the field change a row's counts and not its total. A save of the page
// wrote a count that undid them on every row the user had not changed, and the store seemed to
// hold them again.
TEST_F(PlantStorageTest, ASaveCountsOnlyTheRowsTheUserChanged) {
  // The counts of row-2 now sum to 10 + 5 = 15 while its total stays 10. A save that levelled
  // every row would write -5 here.
  app_.Put(kPlantCounts, "count-3", {{"_plantsGlobalId", "row-2"}, {"delta", 5}});
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, engine_->DetailsPage(Env(), StoragePage()));
  ASSERT_OK(SetTotal(page, 1, 55));
  ASSERT_OK(engine_->DetailsValueDone(Env(), StoragePage()));

  const auto db = app_.dbs().GetSyncDb(kPlantCounts).value();
  // row-1 has its first count of 40 and the new one. row-2 keeps the 10 and the 5, because its
  // total was not touched.
  EXPECT_EQ(db->db().GetFeaturesByIndexedAttribute({}, "_plantsGlobalId", Value("row-1"))->size(),
            2);
  EXPECT_EQ(db->db().GetFeaturesByIndexedAttribute({}, "_plantsGlobalId", Value("row-2"))->size(),
            2);
}

// A row that the save stores for another field, or whose total the user typed and then typed
// back, keeps the counts registered in the field since its total was typed.
TEST_F(PlantStorageTest, ARowWhoseTotalIsAsStoredGetsNoCount) {
  // Both rows are out of balance: the counts of row-1 sum to 40 - 5 = 35 against a total of 40,
  // and those of row-2 to 10 + 5 = 15 against 10. A count written for either would therefore show
  // up.
  app_.Put(kPlantCounts, "count-3", {{"_plantsGlobalId", "row-1"}, {"delta", -5}});
  app_.Put(kPlantCounts, "count-4", {{"_plantsGlobalId", "row-2"}, {"delta", 5}});
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, engine_->DetailsPage(Env(), StoragePage()));
  const auto& fields = page.sections(2).fields();
  const auto reference = std::ranges::find(fields, "referencenumber", &svc::EditModelField::title);
  ASSERT_NE(reference, fields.end());
  ASSERT_OK(
      Change(StoragePage(), *reference, [](auto& c) { c.mutable_shorttext()->set_value("A7"); }));
  // The total ends at the 40 that is stored, so it counts as unchanged even though it was typed
  // twice.
  ASSERT_OK(SetTotal(page, 1, 55));
  ASSERT_OK(SetTotal(page, 1, 40));
  ASSERT_OK(engine_->DetailsValueDone(Env(), StoragePage()));
  EXPECT_EQ(app_.Stored(kPlantRows, "row-2", "referencenumber"), Value("A7"));

  const auto db = app_.dbs().GetSyncDb(kPlantCounts).value();
  // Two counts on each row are those put there before the page was opened, so the save added none.
  EXPECT_EQ(db->db().GetFeaturesByIndexedAttribute({}, "_plantsGlobalId", Value("row-1"))->size(),
            2);
  EXPECT_EQ(db->db().GetFeaturesByIndexedAttribute({}, "_plantsGlobalId", Value("row-2"))->size(),
            2);
}

TEST_F(PlantStorageTest, ACountThatCannotBeStoredFailsTheSaveBeforeAnythingElse) {
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, engine_->DetailsPage(Env(), StoragePage()));
  const auto& first_row = page.sections(1).fields();
  const auto total = std::ranges::find(first_row, "_deltasum", &svc::EditModelField::title);
  ASSERT_NE(total, first_row.end());
  ASSERT_OK(Change(StoragePage(), *total, [](auto& c) { c.mutable_integer()->set_value(55); }));
  // Counts are written through storeWithCore and rows through store, so this makes the count fail
  // while the row could still be written. The row must not be, which is what the expectations
  // after the save check.
  details::PageEnv env = Env();
  env.storeWithCore = [](std::string_view, const std::string&) {
    return std::string("Unable to persist feature:  disk full");
  };
  EXPECT_THAT(engine_->DetailsValueDone(env, StoragePage()),
              FailsWith("unable to store the plant count of row-1: Unable to persist feature"));
  EXPECT_THAT(stored_, IsEmpty());
  // The old total must remain. A count is made only when the typed total differs from the stored
  // one, so storing 55 now would leave the next save with no change to record.
  EXPECT_EQ(app_.Stored(kPlantRows, "row-1", "_deltasum"), int64_t{40});
  // The next save, that can store the count, stores the row too.
  ASSERT_OK(engine_->DetailsValueDone(Env(), StoragePage()));
  EXPECT_EQ(app_.Stored(kPlantRows, "row-1", "_deltasum"), int64_t{55});
}

// A plant-count collection that has not reached this machine yet, or cannot be read, leaves the
// change of a total uncounted. Stored anyway, the total matched what the row held afterwards, and
// no later save recorded the change.
TEST_F(JobPagesTest, ATotalWhoseChangeCannotBeCountedIsNotStored) {
  // The count collection is left unopened on purpose, so the first save finds nowhere to record
  // the change.
  app_.Open(kPlantRows, {{"_deltasum", "Integer"}});
  app_.Put(kStorages, "store-1", {{"name", "Lia"}});
  app_.Put(kPlantRows, "row-1", {{"_locationGlobalId", "store-1"}, {"_deltasum", 40}});
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, engine_->DetailsPage(Env(), StoragePage()));
  ASSERT_OK(SetTotal(page, 1, 55));
  EXPECT_THAT(engine_->DetailsValueDone(Env(), StoragePage()),
              FailsWith("The plant count could not be recorded"));
  EXPECT_EQ(app_.Stored(kPlantRows, "row-1", "_deltasum"), int64_t{40});

  // The collection arrives with a count that matches the old total. The page is not opened again:
  // the 55 typed earlier is still kept, and the second save records 55 - 40 = 15.
  app_.Open(kPlantCounts, {{"delta", "Integer"}, {"_modifiedByName"}});
  app_.Put(kPlantCounts, "count-1", {{"_plantsGlobalId", "row-1"}, {"delta", 40}});
  ASSERT_OK(engine_->DetailsValueDone(Env(), StoragePage()));
  EXPECT_EQ(app_.Stored(kPlantRows, "row-1", "_deltasum"), int64_t{55});
  const auto db = app_.dbs().GetSyncDb(kPlantCounts).value();
  const auto col = db->db().GetTheCollection().value();
  std::vector<int64_t> deltas;
  for (const auto& count :
       db->db().GetFeaturesByIndexedAttribute({}, "_plantsGlobalId", Value("row-1")).value()) {
    deltas.push_back(model::IntValueForAttrNameNoErr(*col, count.Values, "delta"));
  }
  EXPECT_THAT(deltas, ::testing::UnorderedElementsAre(40, 15));
}

// A count collection whose template names a field it lacks, or that has no field for the change,
// makes no count that holds the change. Stored anyway, the total matched what the row held, and no
// later save recorded the change.
TEST_F(PlantStorageTest, ATotalIsNotStoredWithACountThatCannotHoldItsChange) {
  featurelayer::FeatureLayerInfo stray_template =
      fixture::AppLayer(kPlantCounts, {{"delta", "Integer"}, {"_modifiedByName"}});
  // The template's prototype sets an attribute that is not among the layer's fields, so a count
  // made from it cannot be stored as it stands.
  stray_template.Types.push_back(
      {.Name = "PlantelagerTelling",
       .Templates = {
           {.Name = "PlantelagerTelling", .Prototype = {.Attributes = {{"retired_field", "x"}}}}}});
  const struct {
    std::string name;
    featurelayer::FeatureLayerInfo layer;
  } cases[] = {
      {"a template with a field the collection lacks", stray_template},
      {"no field for the change", fixture::AppLayer(kPlantCounts, {{"_modifiedByName"}})},
  };
  // The page is opened and the total typed once, before the loop. A failed save keeps the edit, so
  // the second case tries to save the same 55.
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, engine_->DetailsPage(Env(), StoragePage()));
  ASSERT_OK(SetTotal(page, 1, 55));
  const auto counts = app_.dbs().GetSyncDb(kPlantCounts).value();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sync brings the layer of this case into the local collection; setting it on the server
    // alone would not change what the save sees.
    app_.servers().sync().SetLayer(kPlantCounts, c.layer);
    ASSERT_OK(counts->TriggerSync({}));
    EXPECT_THAT(engine_->DetailsValueDone(Env(), StoragePage()),
                FailsWith("The plant count could not be recorded"));
    EXPECT_EQ(app_.Stored(kPlantRows, "row-1", "_deltasum"), int64_t{40});
    EXPECT_EQ(
        counts->db().GetFeaturesByIndexedAttribute({}, "_plantsGlobalId", Value("row-1"))->size(),
        1);
  }
}

// Counts added in the field are stored below zero, and a total is typed by hand: a change that
// 64 bits cannot hold is no count to store.
TEST_F(PlantStorageTest, AChangeBeyondTheRangeOfItsCountIsNotRecorded) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // The counts of row-1 now sum to 40 - 50 = -10. Reaching the largest 64-bit total from there
  // takes a change of kMax + 10, which does not fit.
  app_.Put(kPlantCounts, "count-3", {{"_plantsGlobalId", "row-1"}, {"delta", -50}});
  // For row-2 the sum of the counts itself, 10 + kMax, is already out of range, before any total
  // is compared with it.
  app_.Put(kPlantCounts, "count-4", {{"_plantsGlobalId", "row-2"}, {"delta", kMax}});
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, engine_->DetailsPage(Env(), StoragePage()));
  const auto& first_row = page.sections(1).fields();
  const auto total = std::ranges::find(first_row, "_deltasum", &svc::EditModelField::title);
  ASSERT_NE(total, first_row.end());
  ASSERT_OK(Change(StoragePage(), *total, [&](auto& c) { c.mutable_integer()->set_value(kMax); }));
  // row-2 needs a changed total too, since a row with its stored total is passed over without
  // summing its counts.
  ASSERT_OK(SetTotal(page, 2, 11));

  const fixture::LogCapture log;
  // The save succeeds and the total is stored without a count, with a warning for each row. This
  // differs from a count that fails to be stored or has no collection to go to, which stops the
  // save.
  ASSERT_OK(engine_->DetailsValueDone(Env(), StoragePage()));
  EXPECT_EQ(app_.Stored(kPlantRows, "row-1", "_deltasum"), kMax);
  const auto db = app_.dbs().GetSyncDb(kPlantCounts).value();
  for (const char* row : {"row-1", "row-2"}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(db->db().GetFeaturesByIndexedAttribute({}, "_plantsGlobalId", Value(row))->size(), 2);
  }
  EXPECT_EQ(log.Count({"WARN The plant count of row-1 cannot change by"}), 1);
  EXPECT_EQ(log.Count({"WARN The plant counts of row-2 sum beyond"}), 1);
}

TEST_F(JobPagesTest, AnInvoiceLineKeepsItsSumAtCountTimesPrice) {
  app_.Open(
      kInvoiceLines,
      {{"count", "Double"}, {"price", "Double"}, {"sum", "Double"}, {"description"}, {"unit"}});
  // No child is named, so opening the page makes a new line, linked to the job and its collection
  // of measures. The line is not stored until the save.
  const svc::DetailsPageRequest request =
      Request(svc::SilviCultureInvoiceLine, "job-1", fixture::kJobs, fixture::kStands);
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, engine_->DetailsPage(Env(), request));
  EXPECT_EQ(page.title(), "Fakturatillegg");
  ASSERT_EQ(page.sections_size(), 1);
  EXPECT_TRUE(page.sections(0).has_card());
  const details::EditFeature state = Kept(svc::SilviCultureInvoiceLine);
  const auto& line = state.Children.at(0);
  EXPECT_EQ(fixture::StoredValue(*line.col, line.feature.values(), "_parentGlobalId"), "job-1");
  EXPECT_EQ(fixture::StoredValue(*line.col, line.feature.values(), "_subCollection"),
            fixture::kStands);

  // The user types the count and the price, and the sum follows: 3 x 12.5 = 37.5. These numbers
  // are exact in binary, so the sum can be compared without a tolerance.
  ASSERT_OK(Change(request, Row(page, "count"), [](auto& c) { c.mutable_float_()->set_value(3); }));
  ASSERT_OK(
      Change(request, Row(page, "price"), [](auto& c) { c.mutable_float_()->set_value(12.5); }));
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage ongoing,
                       engine_->DetailsPageOngoing(Env(), request));
  EXPECT_EQ(Row(ongoing, "sum").float_().value(), 37.5);
  ASSERT_OK_AND_ASSIGN(const svc::DetailsPageSaveResponse saved,
                       engine_->DetailsValueDone(Env(), request));
  // The new line had its id from the moment the page was opened, and the save answers with that
  // same id.
  EXPECT_EQ(saved.globalidforchild(), state.GlobalIdForChild);
  EXPECT_EQ(app_.Stored(kInvoiceLines, saved.globalidforchild(), "sum"), 37.5);
  EXPECT_THAT(stored_, ElementsAre(kInvoiceLines));
}

// A count made in another measure of the job belongs to that measure, even when neither it nor
// this measure has a stand label: two empty labels are no label to match by.
TEST_F(JobPagesTest, AMeasurePageLeavesOutTheCountsOfTheJobsOtherMeasures) {
  app_.Open("UMPlantingTelling", {{"_parentGlobalId"}});
  // The second measure has no stand label, just like the first, so the counts can be told apart
  // only by the measure they name.
  app_.Pull(fixture::kStands, "stand-4", {{"_parentGlobalId", "job-1"}, {"_type", "Planting"}});
  app_.Put("UMPlantingTelling", "count-1",
           {{"_parentGlobalId", "job-1"}, {"_geomGlobalId", "stand-1"}});
  app_.Put("UMPlantingTelling", "count-4",
           {{"_parentGlobalId", "job-1"}, {"_geomGlobalId", "stand-4"}});
  app_.Put("UMPlantingTelling", "count-5", {{"_parentGlobalId", "job-1"}});
  // Opens the page of one measure and lists the ids of its records. The measure's id comes twice,
  // once for the measure and once for its done work.
  const auto children = [&](const std::string& measure) {
    EXPECT_OK(engine_->DetailsPage(Env(), Request(svc::SilviCultureJobsChild, "job-1",
                                                  fixture::kJobs, fixture::kStands, measure)));
    std::vector<std::string> ids;
    for (const auto& child : Kept(svc::SilviCultureJobsChild).Children) {
      ids.push_back(model::GlobalIdFromValuesNoErr(*child.col, child.feature.values()));
    }
    return ids;
  };
  // The count that names no measure may be of either.
  EXPECT_THAT(children("stand-1"), ElementsAre("stand-1", "stand-1", "count-1", "count-5"));
  EXPECT_THAT(children("stand-4"), ElementsAre("stand-4", "stand-4", "count-4", "count-5"));
}

// A count and a price that each fit a double can multiply beyond it; an infinite sum was stored,
// and counted as nothing on the bill.
TEST_F(JobPagesTest, AnInvoiceLineWhoseCountTimesPriceIsNoNumberHasNoSum) {
  app_.Open(
      kInvoiceLines,
      {{"count", "Double"}, {"price", "Double"}, {"sum", "Double"}, {"description"}, {"unit"}});
  const svc::DetailsPageRequest request =
      Request(svc::SilviCultureInvoiceLine, "job-1", fixture::kJobs, fixture::kStands);
  ASSERT_OK_AND_ASSIGN(const svc::EditModelPage page, engine_->DetailsPage(Env(), request));
  const auto set = [&](const char* title, double value) {
    return Change(request, Row(page, title),
                  [&](auto& c) { c.mutable_float_()->set_value(value); });
  };
  // These first changes give the line a real sum of 37.5, so the test also shows that an earlier
  // sum is removed and not merely left unset.
  ASSERT_OK(set("price", 12.5));
  ASSERT_OK(set("count", 3));
  const fixture::LogCapture log;
  // With the count still 3, the product is 3e300, which a double can hold, so this step logs no
  // error.
  ASSERT_OK(set("price", 1e300));
  // Now the product would be 1e600, far beyond the largest double of about 1.8e308, and becomes
  // infinite. This is the one step that logs the error.
  ASSERT_OK(set("count", 1e300));
  ASSERT_OK_AND_ASSIGN(const svc::DetailsPageSaveResponse saved,
                       engine_->DetailsValueDone(Env(), request));
  // The sum is null, neither infinite nor the 3e300 from the step before, and the line itself is
  // still saved.
  EXPECT_TRUE(app_.Stored(kInvoiceLines, saved.globalidforchild(), "sum").IsNull());
  EXPECT_EQ(log.Count({"ERROR The sum of an invoice line is no number"}), 1);
}

}  // namespace
}  // namespace ovra::jobpages
