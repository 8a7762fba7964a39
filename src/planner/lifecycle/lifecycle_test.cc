#include "planner/lifecycle/lifecycle.h"

#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "base/oqtime/fake_clock.h"
#include "sync/features/persist.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::planner {
namespace {

using ::testing::HasSubstr;

// Opens two sync collections, so that a test can give one of them a change and see what happens to
// the other.
class Lifecycle : public ::testing::Test {
 protected:
  Lifecycle() {
    for (const char* name : {"UMRAravadaded", "UMTelling"}) app_.app().Open(name);
    // Held here because a logout sets the state's pointer to null, while FileExists still asks the
    // databases for their paths afterwards.
    dbs_ = app_.state()->syncDbs;
  }

  // A change made here, which the server has not seen.
  void ChangeLocally(const std::string& collection, const std::string& id) {
    const model::CollectionPtr col = dbs_->CollectionNamed(collection).value();
    ASSERT_OK(syncfeatures::PersistFeature(*dbs_, fixture::ValuesOf(*col, {{"_globalId", id}}),
                                           nullptr, collection, app_.state()->clientId));
  }

  bool FileExists(const std::string& collection) const {
    return std::filesystem::exists(dbs_->DbPathForCol(collection).value());
  }

  // A pass with the server down cannot push, so a local change stays pending.
  void ServerDown() { app_.app().servers().sync().server().SetDown(true); }

  const fixture::LogCapture log_;
  fixture::PlannerApp app_;
  syncdbs::SyncDbsPtr dbs_;
};

TEST_F(Lifecycle, LogoutRefusesWhileChangesAreUnsynced) {
  ChangeLocally("UMRAravadaded", "job-9");
  ChangeLocally("UMTelling", "count-9");
  ServerDown();
  // The full pass runs first and can push neither change, so both names come back.
  EXPECT_EQ(SyncAndCheckUnsyncedChanges(app_.env(), app_.state()).Success,
            "UMRAravadaded, UMTelling");
  const BoolResult result = Logout(app_.env(), app_.state());
  EXPECT_FALSE(result.Success);
  EXPECT_EQ(result.Failure, "Usynkroniserte endringer i: UMRAravadaded, UMTelling");
  // Nothing was stopped or forgotten.
  EXPECT_EQ(app_.state()->syncDbs, dbs_);
  EXPECT_TRUE(app_.state()->Auth->IsLoggedIn());
}

TEST_F(Lifecycle, LogoutStopsAndWipesAndLogsOut) {
  const BoolResult result = Logout(app_.env(), app_.state());
  EXPECT_TRUE(result.Success) << result.Failure;
  EXPECT_EQ(app_.state()->syncDbs, nullptr);
  EXPECT_EQ(app_.state()->cacheServer, nullptr);
  EXPECT_EQ(app_.state()->featureServer, nullptr);
  EXPECT_FALSE(FileExists("UMRAravadaded"));
  EXPECT_FALSE(FileExists("UMTelling"));
}

TEST_F(Lifecycle, AWipeAfterTheCheckKeepsADatabaseWithUnpushedChanges) {
  ChangeLocally("UMTelling", "count-9");
  ServerDown();
  // The server being down does not keep a database, a local change does: the collection without
  // one loses its file.
  EXPECT_EQ(stopAndNukeSyncDbs(app_.env(), app_.state(), /*keep_unpushed=*/true), "");
  EXPECT_FALSE(FileExists("UMRAravadaded"));
  EXPECT_TRUE(FileExists("UMTelling"));
  EXPECT_THAT(log_.Text(), HasSubstr("Keeping sync db for UMTelling, which has unpushed changes"));
}

// A database that stays behind holds the logged-out user's data: both logouts say so.
TEST(Logout, ThatCannotDeleteADatabaseFails) {
  for (const bool check : {true, false}) {
    SCOPED_TRACE(check ? "Logout" : "LogoutDiscardingUnsyncedChanges");
    fixture::PlannerApp app;
    app.app().Open("UMTelling");
    const std::string path = app.state()->syncDbs->DbPathForCol("UMTelling").value();
    // Once the check has passed, a journal appears that cannot be removed: a folder with a file.
    auto trade = std::make_shared<standin::InMemoryPlannerClient>();
    // The hook runs inside the logout, before the files are deleted. A folder that is not empty
    // defies a plain removal, so the deletion of this database fails part way.
    trade->OnRemoveCachedToken(
        [&] { std::filesystem::create_directories(path + "-journal/held"); });
    app.Update([&](PlannerState& state) { state.sdClient = trade; });
    const BoolResult result = check ? Logout(app.env(), app.state())
                                    : LogoutDiscardingUnsyncedChanges(app.env(), app.state());
    EXPECT_FALSE(result.Success);
    EXPECT_THAT(result.Failure, HasSubstr("UMTelling"));
    // The logout could not remove the folder, so the test clears it away itself.
    std::filesystem::remove_all(path + "-journal");
  }
}

TEST_F(Lifecycle, AChangeSavedAfterTheLogoutsCheckIsKept) {
  // The change arrives while the logout forgets the credentials, after its check found none.
  auto trade = std::make_shared<standin::InMemoryPlannerClient>();
  trade->OnRemoveCachedToken([&] { ChangeLocally("UMTelling", "count-9"); });
  app_.Update([&](PlannerState& state) { state.sdClient = trade; });
  const BoolResult result = Logout(app_.env(), app_.state());
  EXPECT_TRUE(result.Success) << result.Failure;
  EXPECT_FALSE(FileExists("UMRAravadaded"));
  EXPECT_TRUE(FileExists("UMTelling"));
  EXPECT_EQ(app_.state()->syncDbs, nullptr);
}

TEST_F(Lifecycle, DiscardingLogsOutWithoutAuthAndWipesAll) {
  ChangeLocally("UMTelling", "count-9");
  ServerDown();
  // Without the login service the logout has to report a failure, yet the databases are stopped
  // and wiped all the same.
  app_.Update([](PlannerState& state) { state.Auth = nullptr; });
  const BoolResult result = LogoutDiscardingUnsyncedChanges(app_.env(), app_.state());
  EXPECT_EQ(result.Failure, "Auth not initialized");
  EXPECT_FALSE(FileExists("UMTelling"));
  EXPECT_EQ(app_.state()->syncDbs, nullptr);
}

// Null servers are passed over: there is no error text to collect, and a pass without databases
// finds nothing pending.
TEST(Start, WithoutServersAnswersNothingAndStillSyncsInTheBackground) {
  fixture::PlannerApp app;
  app.Update([](PlannerState& state) {
    state.cacheServer = nullptr;
    state.featureServer = nullptr;
    state.syncDbs = nullptr;
  });
  EXPECT_EQ(Start(app.env(), app.state()), "");
  EXPECT_TRUE(syncAndPendingCollections(app.env(), app.state()).value().empty());
  // The compiler's path and version, and the source revision of a checkout.
  EXPECT_THAT(PrintBuildStuff(),
              ::testing::MatchesRegex("Build path '/[^']+' \\(\\), version '[^']+', hash "
                                      "'([0-9a-f]{40})?'"));
}

TEST(SessionPush, PushesOncePerInterval) {
  FakeClock clock;
  fixture::PlannerApp app;
  std::atomic<int> uploads = 0;
  const SessionUpload upload = [&](PlannerEnv&, const PlannerStatePtr&, std::string_view head) {
    EXPECT_EQ(head, "head-1");
    ++uploads;
  };
  pushSession(app.env(), app.state(), "head-1", upload, clock);
  // No time has passed since the first push, so this call uploads nothing.
  pushSession(app.env(), app.state(), "head-1", upload, clock);
  EXPECT_EQ(uploads, 1);
  clock.Advance(std::chrono::minutes(59));
  pushSession(app.env(), app.state(), "head-1", upload, clock);
  EXPECT_EQ(uploads, 1);  // The interval is an hour without one configured.
  // 59 and 2 minutes make 61 since the first push, just past the hour. The call refused in between
  // did not restart the interval.
  clock.Advance(std::chrono::minutes(2));
  pushSession(app.env(), app.state(), "head-1", upload, clock);
  EXPECT_EQ(uploads, 2);

  // The state shares its configuration through a pointer, so a changed copy takes its place
  // instead of an edit in place.
  auto config = std::make_shared<appconfig::Config>(*app.state()->appConfig);
  config->SessionIntervalSeconds = 30;
  app.Update([&](PlannerState& state) { state.appConfig = config; });
  // One second more than the 30 configured, counted from the push at 61 minutes.
  clock.Advance(std::chrono::seconds(31));
  pushSession(app.env(), app.state(), "head-1", upload, clock);
  EXPECT_EQ(uploads, 3);
}

// An interval of centuries, as a configuration may give to push all but never, is longer than the
// clock's range from the last push: it keeps the next push away instead of wrapping round.
TEST(SessionPush, AnIntervalBeyondTheClocksRangeWaits) {
  FakeClock clock;
  fixture::PlannerApp app;
  auto config = std::make_shared<appconfig::Config>(*app.state()->appConfig);
  // In nanoseconds this is 10^19, beyond the roughly 9.2 * 10^18 that a signed 64-bit count can
  // hold.
  config->SessionIntervalSeconds = 10'000'000'000;  // About 317 years.
  app.Update([&](PlannerState& state) { state.appConfig = config; });
  int uploads = 0;
  const SessionUpload upload = [&](PlannerEnv&, const PlannerStatePtr&, std::string_view) {
    ++uploads;
  };
  pushSession(app.env(), app.state(), "head-1", upload, clock);
  clock.Advance(std::chrono::hours(24 * 365));
  pushSession(app.env(), app.state(), "head-1", upload, clock);
  EXPECT_EQ(uploads, 1);
}

TEST(SessionPush, JoinsACallThatArrivesDuringAnUpload) {
  fixture::PlannerApp app;
  std::atomic<int> uploads = 0;
  std::promise<void> release;
  // Shared, so that more than one upload could wait on it: a second one would then show up in the
  // count.
  std::shared_future<void> released = release.get_future().share();
  const SessionUpload upload = [&](PlannerEnv&, const PlannerStatePtr&, std::string_view) {
    ++uploads;
    released.wait();
  };
  std::thread first([&] { pushSession(app.env(), app.state(), "head-1", upload); });
  // Calls once the first upload has begun, so that this caller finds a push in flight.
  std::thread second([&] {
    while (uploads == 0) std::this_thread::yield();
    pushSession(app.env(), app.state(), "head-1", upload);
  });
  // Both callers must be on the flight before the upload may end. Released sooner, the second
  // could arrive after it and be turned away by the interval, which would also give one upload and
  // prove nothing about joining.
  app.env().flights().AwaitCallers(kSessionPushFlight, 2);
  release.set_value();
  first.join();
  second.join();
  EXPECT_EQ(uploads, 1);
}

}  // namespace
}  // namespace ovra::planner
