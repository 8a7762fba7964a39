/*
 * Drives the details engine from outside through in-memory records and a store callback that notes
 * what is saved. In the fixture, a page is opened first, which fills the edit-state slot of its
 * type; edits then change the kept record, and a save hands the touched records to the store.
 * Tests look at the kept record, at the ids noted by the store and at counters raised by the table
 * hooks. Page, button and file hooks must be set before the engine is first asked for, since it
 * takes the tables over at that moment. One last test runs against a fuller app with a cached jobs
 * table.
 */
#include "zedavudav/details/details.h"

#include <gmock/gmock.h>

#include <atomic>
#include <limits>
#include <thread>

#include "base/task/context.h"
#include "base/task/event.h"
#include "model/collection/read_values.h"
#include "schema/wire/wire.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/jobs_app/jobs_app.h"
#include "zedavudav/details/held_events.h"

namespace ovra::details {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A page type over records made in memory: a job with two measures. Its page lists, in its
// title, how many records the state holds.
class DetailsTest : public ::testing::Test {
 protected:
  // The hooks capture this, so they write to the fixture's own counters and lists while the engine
  // runs them. Only SilviCultureJobs gets a page here; requests for other types exercise the
  // refusals.
  DetailsTest() {
    tables_.pages[svc::SilviCultureJobs] = {
        .load = [this](const PageEnv&, std::optional<EditFeature>& slot,
                       const svc::DetailsPageRequest&) -> Result<svc::EditModelPage> {
          // Assigning a fresh job drops the edits of an earlier page of the same type, so each
          // opening starts with untouched records.
          slot = Job();
          return Page(*slot);
        },
        .build = [](const PageEnv&, EditFeature& state) -> Result<svc::EditModelPage> {
          return Page(state);
        },
        .afterChange = [this](const PageEnv&, EditFeature&) { ++changes_; },
    };
    tables_.teamChoice = [this](const PageEnv&, EditFeature&, const std::string& value) -> Status {
      // The first text is the one for the user and the second the plain one; the team-choice test
      // expects the first in the alert.
      if (value == "refused") return NewLocalizedErrf("Laget kan ikke lagres", "No team");
      teams_.push_back(value);
      return {};
    };
  }

  // The children stand in the order m-1, m-2, m-3, and the save test relies on it to tell what
  // comes before and after a refusal.
  EditFeature Job() const {
    EditFeature job{.parent = Pair(jobs_, "job-1")};
    job.Children = {Pair(measures_, "m-1"), Pair(measures_, "m-2"), Pair(measures_, "m-3")};
    return job;
  }

  // The record holds its global id and no other given value, so a field reads as an empty Value
  // until an edit stores something in it.
  static EditFeaturePair Pair(const model::CollectionPtr& col, const std::string& id) {
    EditFeaturePair pair{col, {}};
    *pair.feature.mutable_values() = fixture::ValuesOf(*col, {{"_globalId", id}});
    return pair;
  }

  static svc::EditModelPage Page(const EditFeature& state) {
    svc::EditModelPage page;
    page.set_title(std::to_string(state.Children.size()));
    return page;
  }

  // Built on the first call, which moves tables_ into the engine. A hook added to tables_ after
  // that has no effect on it. The first call must also come before a test starts threads, because
  // the creation itself takes no lock.
  Details& Engine() {
    if (!engine_) engine_ = std::make_unique<Details>(state_, std::move(tables_));
    return *engine_;
  }

  // Everything is passed by reference to the fixture's members, so a PageEnv made here must not
  // outlive the test.
  PageEnv Env() {
    return {.app = app_,
            .config = config_,
            .tables = table_store_,
            .contractors = names_,
            .language = "nb_NO",
            .store = [this](std::string_view encoded, const std::string& collection) {
              // The collection must be known before the id can be read from the values. Any name
              // other than that of the jobs is taken as the measures.
              const auto feature = wire::Decode<pb::PBSlimFeature>(encoded).value();
              const auto col = collection == jobs_->Name ? jobs_ : measures_;
              const std::string id = model::GlobalIdFromValuesNoErr(*col, feature.values());
              // A non-empty string is the refusal, and its text comes back as the error of the
              // save; the empty string below means stored. A refused id is not added to stored_.
              if (id == refused_) return std::string("Unable to persist feature:  refused");
              stored_.push_back(collection + "/" + id);
              // Runs within the save, while the engine still holds the edit-state lock, and after
              // the id has been noted.
              if (during_store_) during_store_();
              return std::string();
            }};
  }

  static svc::DetailsPageRequest Request(svc::DetailsPageType type = svc::SilviCultureJobs) {
    svc::DetailsPageRequest request;
    request.set_tabletype(type);
    request.mutable_jobid()->set_globalid("job-1");
    return request;
  }

  // Pass no sources for a button press, which names its button by id instead of a field. The
  // caller then sets the one value that the change carries.
  svc::DetailsValueChangeRequest Change(std::vector<svc::EditModelFieldSource> sources) {
    svc::DetailsValueChangeRequest change;
    for (auto& source : sources) *change.add_source() = std::move(source);
    *change.mutable_pagerequest() = Request();
    return change;
  }

  // Looks the field id up by name, so the tests need not know the ids. The name must exist in the
  // collection, as the result is taken without a check.
  svc::EditModelFieldSource Source(const model::CollectionPtr& col, const std::string& id,
                                   std::string_view field) {
    svc::EditModelFieldSource source;
    source.set_collection(col->Name);
    source.set_globalid(id);
    source.set_fieldid(col->IdForAttributeName(field).value());
    return source;
  }

  // Reads from the kept values, not from the store, and gives an empty Value for a field that was
  // not set.
  Value Edited(const EditFeaturePair& pair, std::string_view name) {
    return fixture::StoredValue(*pair.col, pair.feature.values(), name);
  }

  // The lock is held only while the reference is fetched. Use the result when no operation runs on
  // another thread, and only after DetailsPage has filled the slot; opening the page again
  // replaces what it refers to.
  EditFeature& Kept() { return *state_.Lock()->curEditFeature; }

  fixture::App app_;
  const adminconfig::ZedaVudavConfig config_;
  tables::TableStore table_store_{{}};
  contractornames::contractorNameCache names_{
      SystemClock(), [](const std::string&) { return Result<std::string>(""); }};
  // Both collections carry _modified_Date and _modifiedBy, the fields for the stamp of a save; the
  // save test reads _modifiedBy back.
  const model::CollectionPtr jobs_ = fixture::CollectionWith(
      {{"status"}, {"count", "Integer"}, {"_modified_Date", "Double"}, {"_modifiedBy"}},
      "UMRAravadaded");
  const model::CollectionPtr measures_ = fixture::CollectionWith(
      {{"done_Boolean", "Integer"}, {"_modified_Date", "Double"}, {"_modifiedBy"}},
      "UMPPlantingGeom");
  // Declared before engine_, which keeps a reference to it, so that the engine is destroyed first.
  editstate::EditState state_;
  DetailsTables tables_;
  std::unique_ptr<Details> engine_;
  // Counts runs of afterChange. A team choice and a change that fails both leave it alone.
  int changes_ = 0;
  std::vector<std::string> teams_;
  std::vector<std::string> stored_;
  // The id that the store turns down. Empty matches none of the records here, as each has an id.
  std::string refused_;
  // Lets a test act in the middle of a save. It must not call the engine on the same thread,
  // because the save holds the lock that the call would need.
  std::function<void()> during_store_;
};

TEST_F(DetailsTest, APageTypeWithoutAPageIsRefusedButTheJobIsRemembered) {
  svc::DetailsPageRequest counts = Request(svc::SilviCulturePlantCounts);
  counts.mutable_jobid()->set_globalid("job-9");
  EXPECT_THAT(
      Engine().DetailsPage(Env(), counts),
      FailsWith("tabell for main.DetailsPageType SilviCulturePlantCounts ikke implementert"));
  // The job id is kept before the page type is looked up, so it changes even though the call
  // fails.
  EXPECT_EQ(state_.Lock()->lastJobId.globalid(), "job-9");

  // Each type keeps its own state.
  ASSERT_OK(Engine().DetailsPage(Env(), Request()));
  EXPECT_THAT(Engine().DetailsPageOngoing(Env(), Request(svc::SilviCultureJobsChild)),
              FailsWith("state missing for "));
  EXPECT_THAT(Engine().DetailsValueDone(Env(), Request(svc::SilviCultureJobsChild)),
              FailsWith("bad state"));
  // The change goes to the slot of the type in its page request, not to that of the page opened
  // last.
  svc::DetailsValueChangeRequest change = Change({});
  change.mutable_pagerequest()->set_tabletype(svc::SilviCultureInvoiceLine);
  EXPECT_THAT(Engine().DetailsValueChanged(Env(), change), FailsWith("missing feature for "));
}

TEST_F(DetailsTest, AChangeIsStoredByItsKindInTheRecordThatItsSourceNames) {
  ASSERT_OK(Engine().DetailsPage(Env(), Request()));
  // The kind of the value decides what is stored, not the type of the field: the short text "7"
  // stays text, true becomes 1, and 2.5 goes unrounded into the Integer field count. An integer or
  // boolean that is chosen but left unset stores 0, not an empty value.
  const struct {
    std::function<void(svc::DetailsValueChangeRequest&)> value;
    std::string field;
    Value stored;
  } cases[] = {
      {[](auto& c) { c.mutable_dropdown()->set_chosenvalue("Kladd"); }, "status", "Kladd"},
      {[](auto& c) { c.mutable_shorttext()->set_value("7"); }, "status", "7"},
      {[](auto& c) { c.mutable_integer(); }, "count", int64_t{0}},
      {[](auto& c) { c.mutable_integer()->set_value(12); }, "count", int64_t{12}},
      {[](auto& c) { c.mutable_boolean(); }, "count", int64_t{0}},
      {[](auto& c) { c.mutable_boolean()->set_value(true); }, "count", int64_t{1}},
      {[](auto& c) { c.mutable_float_()->set_value(2.5); }, "count", 2.5},
  };
  // The cases run on one kept record, so count goes 0, 12, 0, 1, 2.5. The unset boolean comes
  // after 12, which shows that its 0 is really written.
  for (const auto& c : cases) {
    svc::DetailsValueChangeRequest change = Change({Source(jobs_, "job-1", c.field)});
    c.value(change);
    ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse answer,
                         Engine().DetailsValueChanged(Env(), change));
    // An accepted edit still answers with success unset; callers must go by the Result, not by
    // this flag.
    EXPECT_FALSE(answer.success());
    EXPECT_EQ(Edited(Kept().parent, c.field), c.stored) << c.field;
  }
  EXPECT_EQ(changes_, std::size(cases));
  EXPECT_TRUE(Kept().parent.touched);
  // Only the record that a source names is marked, so that a save does not store its neighbours.
  EXPECT_FALSE(Kept().Children[0].touched);
}

TEST_F(DetailsTest, AChangeThatARecordRefusesKeepsWhatCameBeforeIt) {
  ASSERT_OK(Engine().DetailsPage(Env(), Request()));
  // The sources are applied in order. m-2 takes the value, then m-9 matches no record and ends the
  // call with an error; nothing is rolled back.
  svc::DetailsValueChangeRequest change =
      Change({Source(measures_, "m-2", "done_Boolean"), Source(measures_, "m-9", "done_Boolean")});
  change.mutable_boolean()->set_value(true);
  EXPECT_THAT(Engine().DetailsValueChanged(Env(), change), FailsWith("unknown source "));
  EXPECT_EQ(Edited(Kept().Children[1], "done_Boolean"), int64_t{1});
  EXPECT_TRUE(Kept().Children[1].touched);

  // The collection's name must match in letter case too.
  svc::EditModelFieldSource other_case = Source(measures_, "m-1", "done_Boolean");
  // The id m-1 does exist, so it is the one letter of the collection name that makes the source
  // unknown.
  other_case.set_collection("UMPplantingGeom");
  change = Change({other_case});
  change.mutable_boolean();
  EXPECT_THAT(Engine().DetailsValueChanged(Env(), change), FailsWith("unknown source "));

  // A value that cannot be edited leaves the record as it was.
  change = Change({Source(measures_, "m-1", "done_Boolean")});
  // A label is one of the value kinds, but one that cannot be edited. With it cleared, no kind is
  // chosen and the error says none.
  change.mutable_label()->set_labeltext("1");
  EXPECT_THAT(Engine().DetailsValueChanged(Env(), change),
              FailsWith("unknown value type main.EditModelLabelField"));
  change.clear_label();
  EXPECT_THAT(Engine().DetailsValueChanged(Env(), change), FailsWith("unknown value type none"));
  EXPECT_EQ(Edited(Kept().Children[0], "done_Boolean"), Value());
  EXPECT_FALSE(Kept().Children[0].touched);

  // A field id that neither the collection nor the values know.
  svc::EditModelFieldSource unknown = Source(measures_, "m-1", "done_Boolean");
  unknown.set_fieldid(99);
  change = Change({unknown});
  change.mutable_shorttext()->set_value("x");
  EXPECT_THAT(Engine().DetailsValueChanged(Env(), change),
              FailsWith("Unknown attribute with id 99"));
  // Not even the first change counts, although it stored a value in m-2: the hook runs only when
  // the whole change succeeds.
  EXPECT_EQ(changes_, 0);
}

// No JSON holds a NaN or an infinity, so a record with one would never reach the server.
TEST_F(DetailsTest, ANumberOrDateThatIsNoFiniteNumberIsRefusedAndStoresNothing) {
  ASSERT_OK(Engine().DetailsPage(Env(), Request()));
  const double kInf = std::numeric_limits<double>::infinity();
  // Covers both ways in, the float and the date, with NaN and with infinities of either sign.
  const std::function<void(svc::DetailsValueChangeRequest&)> values[] = {
      [](auto& c) { c.mutable_float_()->set_value(std::numeric_limits<double>::quiet_NaN()); },
      [&](auto& c) { c.mutable_float_()->set_value(kInf); },
      [&](auto& c) { c.mutable_date()->set_dateasepochseconds(-kInf); },
  };
  for (const auto& value : values) {
    svc::DetailsValueChangeRequest change = Change({Source(jobs_, "job-1", "_modified_Date")});
    value(change);
    EXPECT_THAT(Engine().DetailsValueChanged(Env(), change), FailsWith("no number"));
  }
  // The check comes before the write, so the field stays empty and the record unmarked; a later
  // save has nothing to store.
  EXPECT_EQ(Edited(Kept().parent, "_modified_Date"), Value());
  EXPECT_FALSE(Kept().parent.touched);
  EXPECT_EQ(changes_, 0);
}

TEST_F(DetailsTest, ATeamChoiceIsStoredAtOnceAndItsFailureIsShownToTheUser) {
  ASSERT_OK(Engine().DetailsPage(Env(), Request()));
  svc::EditModelFieldSource report;
  // The collection name with a dropdown is enough to make this a team choice. No record or field
  // is named, and the value goes to the teamChoice hook instead of into the kept record.
  report.set_collection("UMSluttrapport");
  svc::DetailsValueChangeRequest change = Change({report});
  change.mutable_dropdown()->set_chosenvalue("100000000_12");
  ASSERT_OK_AND_ASSIGN(svc::EmptyResponse answer, Engine().DetailsValueChanged(Env(), change));
  EXPECT_FALSE(answer.success());
  EXPECT_FALSE(answer.has_alert());
  EXPECT_THAT(teams_, ElementsAre("100000000_12"));

  change.mutable_dropdown()->set_chosenvalue("refused");
  // The refusal comes back as a successful Result that carries an alert, so a caller that looks
  // only at the Result would miss it.
  ASSERT_OK_AND_ASSIGN(answer, Engine().DetailsValueChanged(Env(), change));
  EXPECT_FALSE(answer.success());
  EXPECT_EQ(answer.alert().type(), svc::PBAlertMessage::Error);
  EXPECT_EQ(answer.alert().message(), "Laget kan ikke lagres");
  // A team choice bypasses the kept record, so there is nothing left for a later save and
  // afterChange does not run.
  EXPECT_FALSE(Kept().parent.touched);
  EXPECT_EQ(changes_, 0);
}

TEST_F(DetailsTest, ASaveStoresOnlyWhatTheEditsTouchedAndStopsAtARefusal) {
  ASSERT_OK(Engine().DetailsPage(Env(), Request()));
  // Nothing touched: nothing stored.
  ASSERT_OK(Engine().DetailsValueDone(Env(), Request()));
  EXPECT_THAT(stored_, IsEmpty());

  for (const char* id : {"m-1", "m-2", "m-3"}) {
    svc::DetailsValueChangeRequest change = Change({Source(measures_, id, "done_Boolean")});
    change.mutable_boolean()->set_value(true);
    ASSERT_OK(Engine().DetailsValueChanged(Env(), change));
  }
  // Children are stored in order: m-1 goes through, m-2 is turned down, and m-3 is not tried.
  refused_ = "m-2";
  EXPECT_THAT(Engine().DetailsValueDone(Env(), Request()),
              FailsWith("Unable to persist feature:  refused"));
  EXPECT_THAT(stored_, ElementsAre("UMPPlantingGeom/m-1"));
  // The stored record is stamped; the refused one and those after it wait for the next save.
  EXPECT_EQ(Edited(Kept().Children[0], "_modifiedBy"), app_.env().login()->ClientID);
  // The mark is cleared record by record as each is stored, not at the end. That is what lets the
  // next save pick up at m-2 without sending m-1 again.
  EXPECT_FALSE(Kept().Children[0].touched);
  EXPECT_TRUE(Kept().Children[2].touched);

  refused_.clear();
  stored_.clear();
  ASSERT_OK_AND_ASSIGN(const svc::DetailsPageSaveResponse saved,
                       Engine().DetailsValueDone(Env(), Request()));
  // m-1 is absent, since it was stored by the failed save and not edited since.
  EXPECT_THAT(stored_, ElementsAre("UMPPlantingGeom/m-2", "UMPPlantingGeom/m-3"));
  EXPECT_EQ(saved.globalidforchild(), "");
}

// A row from the server may hold a field twice. The page shows and edits the first entry, and a
// save puts what the page changed on the record as stored: the edit, and nothing of a later entry.
TEST_F(DetailsTest, ASaveKeepsTheFirstEntryOfAFieldThatTheRecordHoldsTwice) {
  // A real jobs database is used because the save builds on the record as stored, so the double
  // entries must be there as well as in the page's state.
  const syncdbs::SyncClientDatabasePtr db = app_.Open(fixture::kJobs);
  const model::CollectionPtr col = db->db().GetTheCollection().value();
  // The record ends up with forestOwnerName as Per, then Kari, and nickName as Lia, then Berg.
  pb::PBValues values = fixture::ValuesOf(
      *col, {{"_globalId", "job-1"}, {"forestOwnerName", "Per"}, {"nickName", "Lia"}});
  const pb::PBValues later =
      fixture::ValuesOf(*col, {{"forestOwnerName", "Kari"}, {"nickName", "Berg"}});
  // Only entries that hold a value are appended, so that no empty entry is mixed in with Kari and
  // Berg.
  for (const pb::PBValue& entry : later.values()) {
    if (model::HoldsValue(&entry)) *values.add_values() = entry;
  }
  ASSERT_OK(db->db().InsertOrUpdateGeometry(Context(), "job-1", values, nullptr, "c1"));
  // Replaces the fixture's load hook. This works because Engine() has not been called yet in this
  // test.
  tables_.pages[svc::SilviCultureJobs].load = [&](const PageEnv&, std::optional<EditFeature>& slot,
                                                  const svc::DetailsPageRequest&) {
    slot = EditFeature{.parent = {col, {}}};
    *slot->parent.feature.mutable_values() = values;
    return Result<svc::EditModelPage>(svc::EditModelPage());
  };
  PageEnv env = Env();
  std::vector<pb::PBSlimFeature> saved;
  // Keeps the whole decoded record, as the default store notes only its id.
  env.store = [&](std::string_view encoded, const std::string&) {
    saved.push_back(wire::Decode<pb::PBSlimFeature>(encoded).value());
    return std::string();
  };

  ASSERT_OK(Engine().DetailsPage(env, Request()));
  svc::DetailsValueChangeRequest change = Change({Source(col, "job-1", "forestOwnerName")});
  change.mutable_shorttext()->set_value("Ola");
  ASSERT_OK(Engine().DetailsValueChanged(env, change));
  ASSERT_OK(Engine().DetailsValueDone(env, Request()));
  ASSERT_EQ(saved.size(), 1u);
  // The edit replaces the first entry, Per, and the untouched nickName keeps its first entry, Lia;
  // neither Kari nor Berg wins.
  EXPECT_EQ(fixture::StoredValue(*col, saved[0].values(), "forestOwnerName"), Value("Ola"));
  EXPECT_EQ(fixture::StoredValue(*col, saved[0].values(), "nickName"), Value("Lia"));
}

// The host may ask for the page from the callback of an event that a save raises.
TEST_F(DetailsTest, EventsOfAnOperationReachTheHostAfterItHasLetGo) {
  // A host that calls back into the engine from its own callback, the case that would block if
  // events were passed on under the lock.
  struct AsksForThePage final : Callbacks {
    std::function<void()> ask;
    std::vector<std::string> events;
    void Message(std::string_view event) override {
      events.emplace_back(event);
      ask();
    }
  };
  const auto host = std::make_shared<AsksForThePage>();
  // The wrapper is what the operations' code raises events on; it decides whether an event waits
  // or goes straight to the host.
  HeldEvents events(host);
  int answered = 0;
  // Asking for the ongoing page needs the edit-state lock, so it can be answered only after the
  // save has released it.
  host->ask = [&] { answered += Engine().DetailsPageOngoing(Env(), Request()).has_value(); };
  during_store_ = [&] {
    events.Message("first");
    events.Message("second");
    // Still inside the save at this point, so both events must be waiting.
    EXPECT_THAT(host->events, IsEmpty());
  };
  ASSERT_OK(Engine().DetailsPage(Env(), Request()));
  svc::DetailsValueChangeRequest change = Change({Source(jobs_, "job-1", "status")});
  change.mutable_shorttext()->set_value("Kladd");
  ASSERT_OK(Engine().DetailsValueChanged(Env(), change));
  ASSERT_OK(Engine().DetailsValueDone(Env(), Request()));
  EXPECT_THAT(host->events, ElementsAre("first", "second"));
  // One page per event: each callback got its answer, and the events kept their order.
  EXPECT_EQ(answered, 2);

  // Outside an operation an event passes at once.
  events.Message("third");
  // No operation runs on this thread now, so the event is there as soon as the call returns.
  EXPECT_EQ(host->events.size(), 3);
}

TEST_F(DetailsTest, TwoPressesOfAButtonAtOnceShareOneRun) {
  std::atomic<int> runs = 0;
  // Holds the first run open. Without it the first press could end before the second arrived, and
  // the button would run twice.
  task::Event release;
  tables_.buttons["new"] = [&](const PageEnv&, const ButtonPress& press) {
    ++runs;
    release.Wait();
    // Adds a record on each run, so that the number of children also tells how often the button
    // ran.
    press.state.Children.push_back(Pair(measures_, "added"));
    return Result<svc::EmptyResponse>(svc::EmptyResponse());
  };
  // Also creates the engine on this thread, before the two presses use it.
  ASSERT_OK(Engine().DetailsPage(Env(), Request()));
  svc::DetailsValueChangeRequest press = Change({});
  press.mutable_button()->set_id("new");
  const fixture::LogCapture log;
  // Sized in advance, so that each thread writes only its own element and the vector does not grow
  // under them.
  std::vector<Result<svc::EmptyResponse>> answers(2);
  std::thread first([&] { answers[0] = Engine().DetailsValueChanged(Env(), press); });
  std::thread second([&] { answers[1] = Engine().DetailsValueChanged(Env(), press); });
  // Must come before the release: it returns once both presses have joined the same run.
  Engine().AwaitPresses("new", 2);
  release.Set();
  first.join();
  second.join();
  EXPECT_EQ(runs, 1);
  EXPECT_OK(answers[0]);
  EXPECT_OK(answers[1]);
  // The three measures plus one from the shared run.
  EXPECT_EQ(Kept().Children.size(), 4);
  // Each of the two callers logs the warning, the one whose press started the run included.
  EXPECT_EQ(std::ranges::count(log.Lines(), std::string("WARN Button new was already pressed")), 2);

  // One after the other, each runs.
  ASSERT_OK(Engine().DetailsValueChanged(Env(), press));
  // The event is still set, so this press does not wait; it starts a run of its own and adds the
  // fifth child.
  EXPECT_EQ(Kept().Children.size(), 5);
}

TEST_F(DetailsTest, AButtonThatThePageLacksChangesNothing) {
  ASSERT_OK(Engine().DetailsPage(Env(), Request()));
  svc::DetailsValueChangeRequest press = Change({});
  // The id of a record on the page, but not of a button in the tables.
  press.mutable_button()->set_id("m-1");
  EXPECT_THAT(Engine().DetailsValueChanged(Env(), press),
              FailsWith("Button m-1 does not belong to this page"));
  // Answered with an error by the engine itself, without an entry in the button table.
  press.mutable_button()->set_id(kCrashButton);
  EXPECT_THAT(Engine().DetailsValueChanged(Env(), press), FailsWith("test error"));
  EXPECT_EQ(Kept().Children.size(), 3);

  svc::DetailsGetFileRequest file;
  // A type without an entry in the files table. Its number goes into the message, which is both
  // returned and logged as an error.
  file.set_type(static_cast<svc::EditModelFileType>(1));
  const fixture::LogCapture log;
  EXPECT_THAT(Engine().GetDetailsFile(Env(), file), FailsWith("Ukjent forespørsel '1'"));
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Ukjent forespørsel '1'"));
}

TEST_F(DetailsTest, AFileIsAnsweredOnlyForTheJobWhosePageIsOpen) {
  // The file of the job whose page was opened last, as the invoice is.
  tables_.files[svc::INVOICE] = [](const PageEnv&, Slots& slots) {
    svc::DetailsGetFileResponse file;
    file.set_filename(slots.lastJobId.globalid() + ".pdf");
    return Result<svc::DetailsGetFileResponse>(file);
  };
  ASSERT_OK(Engine().DetailsPage(Env(), Request()));
  svc::DetailsGetFileRequest file;
  file.set_type(svc::INVOICE);
  // A request without a job id is taken to mean the job of the page opened last.
  EXPECT_EQ(Engine().GetDetailsFile(Env(), file).value().filename(), "job-1.pdf");
  file.mutable_jobid()->set_globalid("job-1");
  EXPECT_EQ(Engine().GetDetailsFile(Env(), file).value().filename(), "job-1.pdf");
  // Another job is refused, not answered with the file of the open one.
  file.mutable_jobid()->set_globalid("job-2");
  EXPECT_FALSE(Engine().GetDetailsFile(Env(), file).has_value());

  // Each measure type of a job has an invoice of its own.
  svc::DetailsPageRequest planting = Request();
  // Opening the page again with both collections replaces the remembered job id, so the
  // subcollection now counts in the comparison.
  planting.mutable_jobid()->set_collection("UMRAravadaded");
  planting.mutable_jobid()->set_subcollection("UMPPlantingGeom");
  ASSERT_OK(Engine().DetailsPage(Env(), planting));
  *file.mutable_jobid() = planting.jobid();
  // The same job with another measure type is refused, although the global id matches.
  file.mutable_jobid()->set_subcollection("UMPMarkberedningGeom");
  EXPECT_FALSE(Engine().GetDetailsFile(Env(), file).has_value());
  file.mutable_jobid()->set_subcollection("UMPPlantingGeom");
  EXPECT_EQ(Engine().GetDetailsFile(Env(), file).value().filename(), "job-1.pdf");
  // A request that leaves the subcollection out is accepted, as only a named one is compared.
  file.mutable_jobid()->clear_subcollection();
  EXPECT_EQ(Engine().GetDetailsFile(Env(), file).value().filename(), "job-1.pdf");
}

// The save keeps the cached jobs through what it announces and patches them itself at its end;
// one that stops at a refusal has stored records that no patch brings in.
TEST(DetailsSave, ARefusalAfterARecordWasStoredDropsTheCachedJobs) {
  fixture::JobsApp app;
  app.AddTwoJobs();
  // The records are marked touched from the start, so a save stores them without an edit first.
  const auto pair = [&](const char* collection, const char* id) {
    EditFeaturePair made{app.dbs().CollectionNamed(collection).value(), {}};
    *made.feature.mutable_values() = fixture::ValuesOf(*made.col, {{"_globalId", id}});
    made.touched = true;
    return made;
  };
  DetailsTables tables;
  tables.pages[svc::SilviCultureJobs] = {
      .load = [&](const PageEnv&, std::optional<EditFeature>& slot,
                  const svc::DetailsPageRequest&) -> Result<svc::EditModelPage> {
        slot = EditFeature{.parent = pair(fixture::kJobs, "job-1")};
        // The parent is stored before its children, so job-1 is in the store when stand-1 is
        // refused.
        slot->Children = {pair(fixture::kStands, "stand-1")};
        return svc::EditModelPage();
      },
      .build = [](const PageEnv&, EditFeature&) -> Result<svc::EditModelPage> {
        return svc::EditModelPage();
      }};
  // Declared before the engine, which refers to it and must be destroyed first.
  editstate::EditState state;
  Details engine(state, std::move(tables));
  const adminconfig::ZedaVudavConfig config;
  // The app's own table store, the one that the announcement below reaches through the pages.
  tables::TableStore& store = app.pages().tables();
  const PageEnv env{.app = app,
                    .config = config,
                    .tables = store,
                    .contractors = app.pages().contractors(),
                    .store = [&](std::string_view, const std::string& collection) {
                      // As the planner does, the stored job is announced.
                      if (collection == fixture::kJobs) {
                        app.pages().CollectionChanged(collection, {"job-1"}, {});
                        return std::string();
                      }
                      return std::string("refused");
                    }};
  svc::DetailsPageRequest request;
  request.set_tabletype(svc::SilviCultureJobs);
  ASSERT_OK(engine.DetailsPage(env, request));
  // Fills the cache before the save, so that there is a table to drop.
  const auto cached = store.getFullJobsTable(app).value();
  EXPECT_THAT(engine.DetailsValueDone(env, request), FailsWith("refused"));
  // A table equal to the cached one would mean that the cache was kept, without the stored job-1
  // in it.
  EXPECT_NE(store.getFullJobsTable(app).value(), cached);
}

}  // namespace
}  // namespace ovra::details
