#include <atomic>
#include <cmath>
#include <map>
#include <random>
#include <thread>

#include "base/http/url.h"
#include "base/oqtime/time.h"
#include "base/task/for_each.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "devadav/actions/dispatcher.h"
#include "devadav/actions/feature_writes.h"
#include "devadav/jobs/work_status.h"
#include "devadav/state/job_lists.h"
#include "devadav/state/observer.h"
#include "schema/json/message_json.h"
#include "schema/routes/routes.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::appactions {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStands;
using ::testing::HasSubstr;

constexpr char kReports[] = "UMSluttrapport";
constexpr char kReportId[] = "job-1_UMPPlantingGeom";

// The JSON form of a route. The escaping is part of the format, as PerformAction() is handed the
// text just as a screen's link would carry it.
std::string Route(const appdoc::Action& action) {
  return http::QueryEscape(ToJson(action).value());
}

// The ids in the order of the stored list, one for each entry, so a job that is listed for two
// measures appears twice.
std::vector<std::string> Ids(const appstate::Snapshot& app, std::string_view list) {
  std::vector<std::string> ids;
  for (const auto& job : appstate::ReadJobList(app.store(), list).value()) {
    ids.push_back(job.GlobalID);
  }
  return ids;
}

// An entry is a job together with a SubCollection, which is the measure. Tests that need another
// measure of the same job change that field.
appdoc::CacheAction Job(std::string id = kJobId) {
  return {.Collection = kJobs, .SubCollection = kStands, .GlobalID = std::move(id)};
}

TEST(Actions, ActivatingAndCompletingAJobMovesItBetweenTheLists) {
  fixture::App app({.user = fixture::kContractor});
  app.AddJob();
  app.Open(kReports);
  // Activating a job opens the company's databases from the login's sync configuration, so the
  // servers need to offer those layers beforehand.
  app.servers().PublishLayers(app.snapshot().login().SyncConfig);
  const rendering::ScreenTable screens;

  appdoc::Action activate{.Name = appstate::kActivatedJobs, .AddToCache = Job()};
  ASSERT_OK(PerformAction(app, screens, Route(activate), ""));
  EXPECT_EQ(Ids(app, appstate::kActivatedJobs), std::vector<std::string>{kJobId});
  // The company's databases are open, and the job lets its rows through.
  EXPECT_TRUE(app.dbs().GetSyncDbMaybe("UMDoneWork").value());
  const auto stands = app.dbs().GetSyncDb(kStands).value();
  EXPECT_THAT(DebugStruct(stands->GetSyncFilter().value()), HasSubstr(kJobId));

  // The action only removes the job from the activated list. That it turns up among the completed
  // ones follows from the "Completed" that the same action writes to the report's workStatus.
  appdoc::Action complete{.Name = appstate::kActivatedJobs, .RemoveFromCache = Job()};
  complete.WriteToField = {
      .Collection = kReports, .Field = "workStatus", .Value = "Completed", .GlobalID = kReportId};
  ASSERT_OK(PerformAction(app, screens, Route(complete), ""));
  EXPECT_TRUE(Ids(app, appstate::kActivatedJobs).empty());
  EXPECT_EQ(Ids(app, appstate::kCompletedJobs), std::vector<std::string>{kJobId});
  // The write is local at first. Syncing explicitly sends it, so that the server's attribute can
  // be checked without waiting.
  ASSERT_OK(app.dbs().GetSyncDb(kReports).value()->TriggerSync({}));
  EXPECT_EQ(app.servers().sync().Attribute(kReports, kReportId, "workStatus"), Value("Completed"));

  // Deactivating without completing leaves the job in neither list.
  ASSERT_OK(PerformAction(app, screens, Route(activate), ""));
  // The removal names the completed list, though the job was just activated, and afterwards it
  // must be gone from both.
  ASSERT_OK(PerformAction(app, screens,
                          Route({.Name = appstate::kCompletedJobs, .RemoveFromCache = Job()}), ""));
  EXPECT_TRUE(Ids(app, appstate::kActivatedJobs).empty());
  EXPECT_TRUE(Ids(app, appstate::kCompletedJobs).empty());
}

TEST(Actions, AJobKeepsSyncingWhileAnotherOfItsMeasuresIsActivated) {
  fixture::App app({.user = fixture::kContractor});
  app.AddJob();
  app.Open(kReports);
  app.servers().PublishLayers(app.snapshot().login().SyncConfig);
  const rendering::ScreenTable screens;
  // The same job id with another SubCollection, so the list gets a second entry and not a
  // replacement.
  appdoc::CacheAction scarifying = Job();
  scarifying.SubCollection = "UMPMarkberedningGeom";
  // Whether the job's rows are let through, judged by its id in the printed sync filter. The
  // filter is fetched at each call, since the actions in between change it.
  const auto filtered = [&] {
    const auto stands = app.dbs().GetSyncDb(kStands).value();
    return DebugStruct(stands->GetSyncFilter().value()).find(kJobId) != std::string::npos;
  };
  for (const appdoc::CacheAction& measure : {Job(), scarifying}) {
    ASSERT_OK(PerformAction(app, screens,
                            Route({.Name = appstate::kActivatedJobs, .AddToCache = measure}), ""));
  }

  // Completing the planting leaves the scarifying of the same job activated, and synced.
  appdoc::Action complete{.Name = appstate::kActivatedJobs, .RemoveFromCache = Job()};
  complete.WriteToField = {
      .Collection = kReports, .Field = "workStatus", .Value = "Completed", .GlobalID = kReportId};
  ASSERT_OK(PerformAction(app, screens, Route(complete), ""));
  // One entry is left of two. A removal that went by the job's id alone would have emptied the
  // list, and the filter with it.
  EXPECT_EQ(Ids(app, appstate::kActivatedJobs), std::vector<std::string>{kJobId});
  EXPECT_TRUE(filtered());

  // Once no measure of the job is activated, its rows stop coming.
  ASSERT_OK(PerformAction(
      app, screens, Route({.Name = appstate::kActivatedJobs, .RemoveFromCache = scarifying}), ""));
  EXPECT_TRUE(Ids(app, appstate::kActivatedJobs).empty());
  EXPECT_FALSE(filtered());
}

TEST(Actions, TheLogNamesTheStepsOfAnActionAndNotTheValuesThatItWrites) {
  fixture::App app({.user = fixture::kContractor});
  app.AddJob();
  // Opened with a comment field, so that the first write has a place to go; the second one names a
  // field that was not declared.
  app.Open(kReports, {{"comment"}});
  const rendering::ScreenTable screens;
  // A rendered screen fills an action in with what the job holds, or what the user typed.
  appdoc::Action write;
  write.WriteToField = {.Collection = kReports,
                        .Field = "comment",
                        .Value = "Ring Kari Nordmann 91234567",
                        .GlobalID = kReportId};
  // Starts after the setup, so the text holds what is logged from the action onwards.
  const fixture::LogCapture log;
  ASSERT_OK(PerformAction(app, screens, Route(write), ""));
  EXPECT_EQ(app.Stored(kReports, kReportId, "comment"), Value("Ring Kari Nordmann 91234567"));
  EXPECT_THAT(log.Text(), HasSubstr("DEBUG performAction with steps [writeToField]"));
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("Nordmann")));
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("91234567")));

  // A value that is not stored leaves the failure's text, which the host shows, out of it too.
  write.WriteToField->Field = "gone";
  const Status refused = PerformAction(app, screens, Route(write), "");
  // The failure describes the value by its type and length instead of quoting it. The 27
  // characters are those of the text above, spaces included.
  EXPECT_THAT(refused, FailsWith("verdi for globalid job-1_UMPPlantingGeom i col UMSluttrapport "
                                 "nøkkel gone verdi a value of type text, 27 characters ble ikke "
                                 "lagret: "));
  EXPECT_THAT(refused.error().text(), ::testing::Not(HasSubstr("Nordmann")));
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("Nordmann")));
}

// Reads the job's work status when it hears that a collection changed, as a host may.
class StatusReader final : public appstate::Observer {
 public:
  explicit StatusReader(const fixture::App& app) : app_(app) {}
  void CollectionChanged(const std::string& collection, const std::vector<std::string>&,
                         const std::vector<std::string>&) override {
    // The status is read from inside the notification, which is the earliest moment at which a
    // host could ask. Other collections are ignored, so that their notices do not overwrite what
    // was seen.
    if (collection == kReports) seen = jobs::jobWorkStatus(app_, kJobs, kStands, kJobId);
  }
  void LoginReplaced() override {}
  std::string seen;

 private:
  // Held by reference, so the app must outlive the reader.
  const fixture::App& app_;
};

TEST(Actions, TheHostIsToldOfANewWorkStatusOnlyOnceItIsTheOneRead) {
  fixture::App app({.user = fixture::kContractor});
  app.AddJob();
  app.Put(kReports, kReportId, {{"workStatus", "Started"}});
  // This read puts "Started" in the cache. If the action told the observer before that entry was
  // renewed, the reader would see the old status and the last check would fail.
  ASSERT_EQ(jobs::jobWorkStatus(app, kJobs, kStands, kJobId), "Started");  // Now cached.
  const auto reader = std::make_shared<StatusReader>(app);
  app.env().observer.Store(reader);
  appdoc::Action complete{.Name = "x", .RemoveFromCache = Job()};
  complete.WriteToField = {
      .Collection = kReports, .Field = "workStatus", .Value = "Completed", .GlobalID = kReportId};
  ASSERT_OK(PerformAction(app, {}, Route(complete), ""));
  // Detached before the result is read, so that no later notice can change it.
  app.env().observer.Store(nullptr);
  EXPECT_EQ(reader->seen, "Completed");
}

TEST(Actions, FailingStepsAreAllToldInStepOrderAndTheRestStillRun) {
  fixture::App app({.user = fixture::kContractor});
  app.AddJob();
  const rendering::ScreenTable screens;
  appdoc::Action action{.Name = "x"};
  // The first creation fails because its job does not exist, while the second has what it needs.
  // With the deletion from an unknown collection that makes two failures, placed before, between
  // and ahead of steps that must still run.
  action.CreateFeatureActions = {
      {.Tag = "DoneWork", .Collection = kJobs, .SubCollection = kStands, .GlobalID = "no-such-job"},
      {.Tag = "Sluttrapport",
       .Collection = kJobs,
       .SubCollection = kStands,
       .GlobalID = kReportId,
       .CreateInCollection = kReports,
       .DefaultValues = {{.FieldName = "workStatus", .StringValue = "Started"}}}};
  action.DeleteFeatureAction = appdoc::DeleteFeatureAction{.Collection = "UMNone", .GlobalID = "g"};
  action.RefreshViewModels = {{.TargetType = "jobMenu", .ViewModelName = "menu"}};
  app.Open(kReports);
  app.Open("UMDoneWork");
  // Empties the events that the setup caused, so a refresh found later belongs to the action.
  app.events().Take();

  const Status done = PerformAction(app, screens, Route(action), "");
  ASSERT_FALSE(done);
  const auto lines = text::Split(done.error().text(), "\n");
  // One line for each failed step, in the order in which the steps run. The creation that
  // succeeded adds none.
  ASSERT_EQ(lines.size(), 2u) << done.error().text();
  EXPECT_THAT(lines[0], ::testing::StartsWith("noe gikk galt: createFeatureAction: "));
  EXPECT_THAT(lines[1], ::testing::StartsWith("deleteFeature: "));
  EXPECT_EQ(app.Stored(kReports, kReportId, "workStatus"), Value("Started"));
  bool refreshed = false;
  for (const auto& event : app.events().Take()) {
    refreshed |= event.has_refreshviewmodel() && event.refreshviewmodel().viewmodelname() == "menu";
  }
  // The refresh comes after both failures and was sent all the same.
  EXPECT_TRUE(refreshed);
}

TEST(Actions, ARefusedCompletionStopsTheRest) {
  fixture::App app;
  // With this switch on for every user, writing "Completed" is refused for the job as it stands
  // here.
  app.servers().PutOrgConfig("UM", R"({"featureSwitches": [
      {"feature": "SkogkulturCompletionValidation", "enabled": true, "username": "*"}]})");
  app.AddJob();
  app.Open(kReports);
  appdoc::Action complete{.Name = "my_jobs", .AddToCache = Job()};
  complete.WriteToField = {
      .Collection = kReports, .Field = "workStatus", .Value = "Completed", .GlobalID = kReportId};
  EXPECT_FALSE(PerformAction(app, {}, Route(complete), ""));
  // Unlike the failures in the test above, this one ends the action: neither the list nor the
  // report has changed.
  EXPECT_TRUE(Ids(app, "my_jobs").empty());
  EXPECT_EQ(app.Stored(kReports, kReportId, "workStatus"), Value(nullptr));
}

TEST(Actions, ManyThreadsChangingOneListLoseNothing) {
  fixture::App app;
  const rendering::ScreenTable screens;
  // Each thread adds its own job, and the odd ones take theirs out again. All work on the same
  // stored list, so an update that was read, changed and written without a lock would drop another
  // thread's entry.
  const auto run = [&](int i) {
    const std::string id = "job-" + std::to_string(i);
    EXPECT_OK(PerformAction(app, screens, Route({.Name = "shared", .AddToCache = Job(id)}), ""));
    if (i % 2 == 1) {
      EXPECT_OK(
          PerformAction(app, screens, Route({.Name = "shared", .RemoveFromCache = Job(id)}), ""));
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) threads.emplace_back(run, i);
  for (auto& thread : threads) thread.join();
  auto ids = Ids(app, "shared");
  // The threads finish in any order, so the ids are sorted before comparing. They sort as text,
  // which puts job-10 before job-2. Of the numbers 0 to 15, the eight even ones remain.
  std::ranges::sort(ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"job-0", "job-10", "job-12", "job-14", "job-2", "job-4",
                                           "job-6", "job-8"}));
}

TEST(Actions, SettingTheCurrentJobWhileALogoutEmptiesItIsSafe) {
  fixture::App app;
  app.AddJob();
  appdoc::Action open{.Name = "x"};
  open.SetCurrentJob = {.Collection = kJobs, .SubCollection = kStands, .GlobalID = kJobId};
  const std::string route = Route(open);
  std::atomic<bool> done = false;
  // Clears the current job over and over while the main thread sets it, so that the two meet at
  // many different moments.
  std::thread logout([&] {
    while (!done) app.env().currentJob.Clear();
  });
  // EXPECT_OK and not ASSERT_OK: returning early would destroy a thread that is still joinable,
  // which ends the whole program.
  for (int i = 0; i < 200; ++i) EXPECT_OK(PerformAction(app, {}, route, ""));
  // Must come before the join, which would otherwise wait for a loop that has no end.
  done = true;
  logout.join();
}

// The inventory as a fake that stores what it is given.
struct FakeInventory {
  std::mutex mutex;
  std::vector<vm::PBInventoryTransaction> saved, queued;

  rendering::ScreenTable Table() {
    rendering::ScreenTable table;
    table.savePBInventoryTransaction = [this](const appstate::Snapshot&,
                                              const vm::PBInventoryTransaction& transaction) {
      // The pause is taken before the lock, which widens the gap between checking for a
      // transaction and saving one. Two actions that were not kept apart would then both pass the
      // check.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // As a store takes its time.
      std::scoped_lock lock(mutex);
      saved.push_back(transaction);
      return Status();
    };
    // Refuses when a saved transaction has the same job and the same plant type; the quantity
    // plays no part.
    table.ensureNoTransactionExistForThisPlantType =
        [this](const appstate::Snapshot&, std::string_view job, std::string_view type) -> Status {
      std::scoped_lock lock(mutex);
      for (const auto& transaction : saved) {
        if (transaction.parentglobalid() == job && transaction.planttypeidentifier() == type) {
          return Errorf("transaction exist for this plant type and this job");
        }
      }
      return {};
    };
    table.EnqueueTransaction = [this](const appstate::Snapshot&,
                                      const vm::PBInventoryTransaction& transaction) {
      std::scoped_lock lock(mutex);
      queued.push_back(transaction);
      return Status();
    };
    return table;
  }
};

// The route of an encoded message, the other form that PerformAction() accepts.
std::string ProtoRoute(const vm::PBActionType& action) { return routes::CreateActionArg(action); }

TEST(ProtoActions, AWithdrawAllConfirmIsStoredOnceHoweverOftenItIsSent) {
  fixture::App app;
  app.AddJob();
  FakeInventory inventory;
  const rendering::ScreenTable table = inventory.Table();
  vm::PBActionType confirm;
  // Two transactions of one plant type in a single confirmation. Both must be saved, so the check
  // has to cover the whole set before the first is stored; checking before each save would refuse
  // the 60 because of the 40.
  for (int plants : {40, 60}) {
    auto& transaction = *confirm.mutable_submittransactions()->add_transactions();
    transaction.set_parentglobalid(kJobId);
    transaction.set_planttypeidentifier("gran");
    transaction.set_quantity(plants);
  }
  const std::string route = ProtoRoute(confirm);
  Status first, second;
  std::thread a([&] { first = PerformAction(app, table, route, ""); });
  std::thread b([&] { second = PerformAction(app, table, route, ""); });
  a.join();
  b.join();
  // Exactly one of the two may succeed, and which one is up to the scheduler.
  EXPECT_NE(first.has_value(), second.has_value());
  // A later repeat is refused as well, not just one that overlaps with the first.
  EXPECT_THAT(PerformAction(app, table, route, ""),
              FailsWith("transaction exist for this plant type and this job"));
  // The two quantities of one confirmation. Read without the mutex, since both threads have been
  // joined.
  EXPECT_EQ(inventory.saved.size(), 2u);
  EXPECT_TRUE(app.env().skipNextTotalsSync);
}

TEST(ProtoActions, AnEnqueuedQuantityIsTheArgumentOnlyWhenItIsAWholeNumber) {
  fixture::App app;
  FakeInventory inventory;
  const rendering::ScreenTable table = inventory.Table();
  vm::PBActionType enqueue;
  // The quantity in the message is what counts when the argument cannot be used.
  enqueue.mutable_enqueuetransaction()->set_quantity(5);
  // The whole argument has to be a number: trailing letters, a leading space or nothing at all
  // falls back to 5. So does the twenty-digit number, which is beyond the range of int64_t. A
  // negative number is taken as it is.
  const std::pair<std::string, int64_t> cases[] = {
      {"12", 12}, {"x", 5}, {"", 5}, {"12x", 5}, {" 12", 5}, {"99999999999999999999", 5},
      {"-3", -3}};
  for (const auto& [argument, quantity] : cases) {
    ASSERT_OK(PerformAction(app, table, ProtoRoute(enqueue), argument));
    EXPECT_EQ(inventory.queued.back().quantity(), quantity) << argument;
  }
  vm::PBActionType choose;
  choose.mutable_selectwithdraworreturn()->set_transactiontype(vm::RETURN);
  ASSERT_OK(PerformAction(app, table, ProtoRoute(choose), ""));
  EXPECT_EQ(app.env().SelectedTransactionType.Load(), vm::RETURN);
  // A message in which no action is set decodes well but is still refused.
  EXPECT_THAT(PerformAction(app, table, ProtoRoute(vm::PBActionType()), ""),
              FailsWith("ukjent action type"));
  vm::PBActionType queue;
  queue.mutable_submitwithdrawqueue();
  // The table is empty here, so an action that needs one of its functions must fail by naming it
  // and not call an empty function.
  EXPECT_THAT(PerformAction(app, {}, ProtoRoute(queue), ""),
              FailsWith("not available: SaveTransactions"));
}

TEST(FeatureWrites, ValuesTakeTheirSetModes) {
  fixture::App app({.user = fixture::kContractor});
  app.AddJob();
  app.Open(kReports, {{"id"}, {"both"}, {"typed"}, {"when", "Double"}, {"team"}, {"a"}});
  // Moves the clock by a quarter of a second. From a start on a whole second, a time that had lost
  // its fraction would otherwise look right.
  app.clock().Set(app.clock().Now() + std::chrono::milliseconds(250));
  // One value for each way of filling a field: the id to write under, a text that goes before an
  // integer, the user's input, the current time and the contractor's number.
  const std::vector<appdoc::FieldValue> values = {
      {.FieldName = "id", .SetMode = appdoc::kSetModeGlobalId, .StringValue = "report-2"},
      {.FieldName = "both", .StringValue = "text", .IntValue = 7},
      {.FieldName = "typed", .UseUserInputText = true},
      {.FieldName = "when", .SetMode = appdoc::kSetModeEpochSecondsFloatValue},
      {.FieldName = "team", .SetMode = appdoc::kSetModeWorkTeamOrgNum},
  };
  ASSERT_OK(setOrCreateFeatureWithValues(app, kJobId, kJobs, kStands, "report-1", kReports, values,
                                         {"typed text"}));
  // The id among the values replaces the one that was passed in, so everything lands in report-2
  // and report-1 is not written.
  EXPECT_EQ(app.Stored(kReports, "report-1", "both"), Value(nullptr));
  EXPECT_EQ(app.Stored(kReports, "report-2", "both"), Value("text"));
  EXPECT_EQ(app.Stored(kReports, "report-2", "typed"), Value("typed text"));
  EXPECT_EQ(app.Stored(kReports, "report-2", "team"), Value(fixture::kContractorOrgNum));
  const double when = app.Stored(kReports, "report-2", "when").Number().value_or(0);
  // A double of this size cannot hold nanoseconds exactly, so a millisecond is allowed for
  // rounding.
  EXPECT_NEAR(when, static_cast<double>(oqtime::ToUnixNano(app.clock().Now())) / 1e9, 1e-3);
  EXPECT_NE(when, std::floor(when));

  // Set once leaves a value alone; a global-id mode without a text writes nothing.
  ASSERT_OK(setOrCreateFeatureWithValues(
      app, kJobId, kJobs, kStands, "report-2", kReports,
      {{.FieldName = "both", .SetOnce = true, .StringValue = "other"}}, {}));
  EXPECT_EQ(app.Stored(kReports, "report-2", "both"), Value("text"));
  // The faulty id comes second, after a value that is fine in itself. The check on report-3 at the
  // end shows that the values are worked out before the first is written.
  EXPECT_THAT(
      setOrCreateFeatureWithValues(app, kJobId, kJobs, kStands, "report-3", kReports,
                                   {{.FieldName = "a", .StringValue = "x"},
                                    {.FieldName = "id", .SetMode = appdoc::kSetModeGlobalId}},
                                   {}),
      FailsWith("bad config, globalId must be set to a string"));
  // The work team's number is read from the job, so a job that does not exist has none to give.
  EXPECT_THAT(setOrCreateFeatureWithValues(
                  app, "no-job", kJobs, kStands, "report-3", kReports,
                  {{.FieldName = "team", .SetMode = appdoc::kSetModeWorkTeamOrgNum}}, {}),
              FailsWith("mangler org num på arbeidslag: "));
  // A job that is given to no contractor: an empty number is no number.
  app.Put(kJobs, "job-2", {{"_job_nrs", "1002 (Planting)"}});
  EXPECT_THAT(setOrCreateFeatureWithValues(
                  app, "job-2", kJobs, kStands, "report-3", kReports,
                  {{.FieldName = "a", .StringValue = "x"},
                   {.FieldName = "team", .SetMode = appdoc::kSetModeWorkTeamOrgNum}},
                  {}),
              FailsWith("mangler org num på arbeidslag: "));
  // Covers both calls above that had a good value for this field next to a bad one.
  EXPECT_EQ(app.Stored(kReports, "report-3", "a"), Value(nullptr));
}

TEST(FeatureWrites, TheLogShowsWhichFieldsAreFilledButNotWithWhat) {
  fixture::App app({.user = fixture::kContractor});
  app.AddJob();
  app.Open(kReports, {{"comment"}, {"contact"}});
  const rendering::ScreenTable screens;
  // A rendered screen fills the values in with what the job holds: a forest owner's name, say.
  const std::vector<appdoc::FieldValue> owner = {
      {.FieldName = "comment", .StringValue = "Ring Kari Nordmann"},
      {.FieldName = "contact", .StringValue = "kari@nordmann.example"}};
  appdoc::Action action;
  action.CreateFeatureActions = {{.Tag = "Sluttrapport",
                                  .Collection = kJobs,
                                  .SubCollection = kStands,
                                  .GlobalID = kReportId,
                                  .CreateInCollection = kReports,
                                  .DefaultValues = owner}};
  action.WriteToFields = {{.SourceGlobalID = kJobId,
                           .SourceCol = kJobs,
                           .SourceSubCol = kStands,
                           .TargetCol = kReports,
                           .TargetGlobalID = kReportId,
                           .FieldValues = owner}};
  // Capturing begins once the collections are open and ends with the test.
  const fixture::LogCapture log;
  ASSERT_OK(PerformAction(app, screens, Route(action), ""));
  EXPECT_EQ(app.Stored(kReports, kReportId, "comment"), Value("Ring Kari Nordmann"));
  EXPECT_THAT(log.Text(), HasSubstr("setOrCreateFeatureWithValues sourceGlobalId"));
  // The names of the fields are still logged, which keeps the line useful for finding out what a
  // step did.
  EXPECT_THAT(log.Text(), HasSubstr("contact"));
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("Nordmann")));
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("kari@")));
}

TEST(Actions, AnyRouteOrArgumentGivesAFailureAndWritesNothing) {
  for (const bool logged_in : {true, false}) {
    fixture::App app;
    app.AddJob();
    // Repeats everything without a login, when the state that actions usually rely on has been
    // cleared.
    if (!logged_in) app.env().clearLoggedInRuntimeState();
    const rendering::ScreenTable screens;
    // A fixed seed, so that a failing route comes back on the next run.
    std::mt19937 random(7);
    // Cases at the edge of each form: a prefix without content, text that is no encoding, a
    // cut-off escape, an escaped lone brace, and JSON that holds no action. The last one is given
    // its length, as it starts with a zero byte that would otherwise end it.
    std::vector<std::string> routes = {
        "",   "proto/", "proto/!!", "%",          "%7B",
        "{}", "null",   "[]",       "proto/AAAA", std::string("\0\xff\xfe", 3)};
    // Each round makes up to 39 random bytes and tries them both bare and behind the prefix, so
    // 100 routes join the 10 above.
    for (int i = 0; i < 50; ++i) {
      std::string bytes(random() % 40, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      routes.push_back(bytes);
      routes.push_back("proto/" + bytes);
    }
    // Each route doubles as the argument. The results are dropped, since the test is about getting
    // through every call and leaving nothing behind.
    for (const std::string& route : routes) {
      (void)PerformAction(app, screens, route, route);
    }
    EXPECT_TRUE(appstate::ReadJobList(app.store(), appstate::kActivatedJobs).value().empty());
    // Asked only with a login, because the databases belong to the state that was cleared.
    if (logged_in) EXPECT_TRUE(app.dbs().PendingLocalChangeCollections().value().empty());
  }
}

}  // namespace
}  // namespace ovra::appactions
