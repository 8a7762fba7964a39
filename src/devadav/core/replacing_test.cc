// Changing organisation and logging out, while other things go on.

#include <sys/socket.h>

#include <atomic>
#include <filesystem>

#include "base/task/future.h"
#include "base/task/idle_workers.h"
#include "devadav/core/core_test.h"
#include "rireroro/uploads/uploads.h"
#include "schema/wire/wire.h"

namespace ovra::appcore {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Without the connections that are kept for reuse, whose number varies with the timing.
size_t Descriptors() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int listening = 0;
    socklen_t size = sizeof listening;
    // The call fails for what is not a socket, so files and pipes are counted. Listening sockets
    // are counted too, and connected ones are left out. The descriptor that the iterator itself
    // holds open is in every count alike.
    const bool is_socket = getsockopt(std::stoi(entry.path().filename()), SOL_SOCKET, SO_ACCEPTCONN,
                                      &listening, &size) == 0;
    if (!is_socket || listening != 0) ++count;
  }
  return count;
}

// Each entry of /proc/self/task is one thread. Workers waiting to be reused are subtracted, since
// their number says nothing about a leak. The two numbers are read one after the other while
// threads come and go, hence the signed type.
ptrdiff_t BusyThreads() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}) -
         static_cast<ptrdiff_t>(task::IdleWorkers());
}

// Lets a test act as the host from inside an event, on the thread that delivers it. The decoded
// result is dereferenced unchecked, so an event has to be a valid PBCallback.
class HostFunction final : public Callbacks {
 public:
  explicit HostFunction(std::function<void(const pb::PBCallback&)> on) : on_(std::move(on)) {}
  void Message(std::string_view event) override { on_(*wire::Decode<pb::PBCallback>(event)); }

 private:
  const std::function<void(const pb::PBCallback&)> on_;
};

// Counts the loops by their sleeps on the fake clock: every set-up adds one sleep of 10 s, so
// after the login and n switches there are 1 + n.
TEST_F(CoreTest, SwitchingLeavesOneSyncLoopAndLeaksNothing) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  standin::HttpServer& sync = servers_.sync().server();
  const auto sleeps_of = [&](Duration length) {
    return std::ranges::count(clock_.Sleeps(), length);
  };
  size_t descriptors = 0;
  ptrdiff_t threads = 0;
  ASSERT_TRUE(Eventually([&] { return sleeps_of(10s) == 1; }));

  for (int switches = 1; switches <= 10; ++switches) {
    const appstate::Snapshot before = core_->snapshot();
    // Odd rounds go to org_b_ and even ones back to kOrgA. The numbers thus differ from those in
    // place each time, and no round ends early as already set up.
    ASSERT_OK(core_->SetupWithOrgNums({switches % 2 == 1 ? org_b_ : kOrgA}));
    EXPECT_FALSE(before.login().FeatureServer->IsRunning());
    ASSERT_TRUE(Eventually([&] { return sleeps_of(10s) == 1 + switches; }));
    // The stand-in has a thread for each connection that is kept.
    sync.SetDown(true);
    sync.SetDown(false);
    // The measure is taken once both organisations have been set up and kOrgA is back, which is
    // also the state after the tenth switch. What is made once on first use is then in both
    // counts.
    if (switches == 2) {
      descriptors = Descriptors();
      threads = BusyThreads();
    }
  }
  EXPECT_TRUE(Eventually([&] { return Descriptors() <= descriptors && BusyThreads() <= threads; }))
      << Descriptors() << " descriptors after " << descriptors << ", " << BusyThreads()
      << " threads after " << threads;
  // One event from the login and one from each of the ten switches.
  EXPECT_EQ(TakeLoggedInEvents(), 11U);

  clock_.Advance(10s);
  ASSERT_TRUE(Eventually([&] { return sleeps_of(1s) > 0; }));  // A whole pass has ended.
  // Eleven loops have been started by now. Had an earlier one survived its switch, the advanced
  // clock would have woken it as well, and there would be more than one ping.
  EXPECT_EQ(sync.RequestCount("GET /ping"), 1U);
}

TEST_F(CoreTest, ASetUpForOtherNumbersRunsAfterTheOneUnderWay) {
  ASSERT_OK(Restart());
  // The stall holds the login's set-up in its first exchange, where it has setup_mutex_. The
  // second call then has to wait, and clearing the fault lets both finish.
  servers_.sync().server().Inject(standin::Fault::Stall().On("POST /sync"));
  const auto login = task::Async([&] { return LogIn(); });
  servers_.sync().server().AwaitStalled();
  const auto other = task::Async([&] { return core_->SetupWithOrgNums({org_b_}); });
  servers_.sync().server().ClearFaults();

  EXPECT_TRUE(login.Get().Success);
  EXPECT_OK(other.Get());
  // The set-up that ran last decides what is recorded. Both ran to their end, so each sent its
  // event.
  EXPECT_THAT(core_->env().didRunSetupWithOrgNums.Load(), ElementsAre(org_b_));
  EXPECT_OK(core_->snapshot().GetSyncDb(companies::Tarnvald().prefix() + "RAravadaded"));
  EXPECT_EQ(TakeLoggedInEvents(), 2U);
}

TEST_F(CoreTest, AfterAFailedSwitchTheEarlierOrganisationCanBeSetUpAgain) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  EXPECT_THAT(core_->SetupWithOrgNums({fixture::kContractorOrgNum}), FailsWith("access"));
  // The switch fails after StopLogin, so the old databases are gone and nothing has replaced them.
  // The record of the numbers was cleared too, which is why kOrgA is set up afresh below and not
  // taken as already done.
  EXPECT_EQ(core_->snapshot().SyncDbs(), nullptr);
  ASSERT_OK(core_->SetupWithOrgNums({kOrgA}));
  EXPECT_OK(core_->snapshot().GetSyncDb(fixture::kJobs));

  EXPECT_THAT(core_->SetupWithOrgNums({fixture::kContractorOrgNum}), FailsWith("access"));
  // No login is published at this point, yet the logout still has to remove the files that the
  // earlier one left.
  ASSERT_OK(core_->Logout());
  EXPECT_THAT(DatabaseFiles(), IsEmpty());
}

TEST_F(CoreTest, ASetUpCompletesWithoutACollectionThatCannotBeOpened) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // Drops the login's own event, so that the one counted below belongs to the switch.
  events_->Take();
  servers_.sync().server().SetDown(true);
  // The status tells of the databases that could not be opened, while the event and the recorded
  // numbers show that the set-up was completed all the same.
  EXPECT_FALSE(core_->SetupWithOrgNums({org_b_}));
  EXPECT_EQ(TakeLoggedInEvents(), 1U);
  EXPECT_THAT(core_->env().didRunSetupWithOrgNums.Load(), ElementsAre(org_b_));
}

TEST_F(CoreTest, LogoutDuringSyncAndMapQueriesLeavesNothingBehind) {
  servers_.sync().Put(fixture::kJobs, "job-1", {{"_type", "Standard"}}, fixture::kInsideStand);
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  const std::string query = MapQuery();
  std::atomic<bool> stop = false;
  std::atomic<int> answers = 0;
  std::atomic<int> passes = 0;
  task::Group load;
  for (int i = 0; i < 3; ++i) {
    load.Spawn([&, client = fixture::LoopbackClient()] {
      while (!stop) {
        const Result<http::Response> answer = client->Do({.url = query});
        // No answer at all means that the logout has stopped the feature server, so the client
        // ends. Another status than 200 is not counted but does not end it.
        if (!answer) return;
        if (answer->status == 200) ++answers;
      }
    });
  }
  load.Spawn([&] {
    for (int i = 0; !stop; ++i) {
      const appstate::Snapshot app = core_->snapshot();
      // A snapshot taken after the logout has no databases. One taken just before keeps its own
      // pointer, so a pass may be under way while they are shut down.
      if (app.SyncDbs() == nullptr) return;
      servers_.sync().Put(fixture::kJobs, Sprintf("pulled-%d", i), {}, fixture::kInsideStand);
      app.SyncDbs()->Sync({}, {.parallel = true});
      ++passes;
    }
  });
  EXPECT_TRUE(Eventually([&] {
    // The sync loop sleeps on the fake clock, so it gets no further unless each poll moves the
    // time on.
    clock_.Advance(1s);
    return answers > 10 && passes > 1 && servers_.sync().server().RequestCount("GET /ping") > 0;
  }));

  // The load is told to stop only after the logout has returned, so the two do overlap.
  EXPECT_OK(core_->Logout());
  stop = true;
  load.Wait();
  EXPECT_FALSE(core_->auth().IsLoggedIn());
  EXPECT_THAT(DatabaseFiles(), IsEmpty());
  EXPECT_EQ(core_->snapshot().login().ClientID, "");

  // The same core has to be usable again after such a logout, databases included.
  ASSERT_TRUE(LogIn().Success);
  EXPECT_OK(core_->snapshot().GetSyncDb(fixture::kJobs));
}

// The first sync runs while StartLogin's lock is free but setup_mutex_ is still held, so the
// logout must get through without waiting for the set-up. RunSetup then finds another logout count
// and answers NotLoggedIn. It never reaches the flag that sends the logged-in event, as the
// callback checks.
TEST_F(CoreTest, TheHostMayLogOutFromAnEventOfTheFirstSync) {
  servers_.sync().Put(fixture::kJobs, "job-1");
  ASSERT_OK(Restart());
  core_->SetCallbacks(std::make_shared<HostFunction>([&](const pb::PBCallback& event) {
    EXPECT_FALSE(event.has_loggedincallback());
    if (event.has_synccollectionupdate()) {
      EXPECT_OK(core_->Logout());
    }
  }));
  EXPECT_THAT(core_->SetAuthToken(servers_.auth().IssueToken(fixture::kOwner)),
              FailsWith(auth::NotLoggedIn.text));
  EXPECT_THAT(DatabaseFiles(), IsEmpty());
  EXPECT_FALSE(core_->env().syncDbsReady);
}

TEST_F(CoreTest, TheHostMaySwitchFromTheLoggedInEvent) {
  ASSERT_OK(Restart());
  core_->SetCallbacks(std::make_shared<HostFunction>([&](const pb::PBCallback& event) {
    if (event.has_loggedincallback()) {
      // This runs again for the event of its own switch. That second call finds org_b_ already set
      // up and sends no event, which ends the recursion.
      EXPECT_OK(core_->SetupWithOrgNums({org_b_}));
    }
  }));
  ASSERT_TRUE(LogIn().Success);
  EXPECT_THAT(core_->snapshot().login().OrgNums, ElementsAre(org_b_));
}

}  // namespace
}  // namespace ovra::appcore

namespace ovra::appcore {
namespace {

TEST_F(CoreTest, UploadsNotYetDeliveredComeBackWithTheSameUsersNextLogin) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // Writes an entry under a key such as kOrgA + "_co-1_prod". The entries differ in their state,
  // and that decides which of them come back.
  const auto put = [&](std::string key, pb::PBUploadStateEnum state) {
    pb::PBAssortmentMatch match;
    match.set_orgnum(kOrgA);
    match.set_orderid(key);
    match.set_isharvester(true);
    match.set_uploadstate(state);
    ASSERT_OK(uploads::WriteEntry(*core_->auth().store(), std::string(kOrgA) + "_" + key + "_prod",
                                  wire::Encode(match).value()));
  };
  put("co-1", pb::S0_CREATED____UPLOAD_FILE);
  put("co-2", pb::S2_REPORT_OK__WAITING_FOR_VSYS);
  put("co-3", pb::SUCCESS);
  // A queue working on the store stops before its entries are kept and the store deleted.
  const auto queue = std::make_shared<uploads::ProductionUploads>(
      uploads::UploadsConfig{.cache = core_->auth().store(), .clock = &clock_});
  queue->Stop();
  core_->env().uploadQueue->Store(queue);

  ASSERT_OK(core_->Logout());
  EXPECT_TRUE(queue->Done().IsSet());
  // The test itself still holds the queue, so an expired pointer here means that the logout
  // emptied the slot, not that the queue happened to be destroyed.
  EXPECT_TRUE(core_->env().uploadQueue->Load().expired());
  EXPECT_THAT(uploads::ListKeys(*core_->auth().store()).value(), IsEmpty());
  ASSERT_EQ(LogIn().Failure, "");
  // co-3 had reached SUCCESS, so only the two unfinished uploads return.
  EXPECT_THAT(uploads::ListKeys(*core_->auth().store()).value(),
              testing::UnorderedElementsAre(std::string(kOrgA) + "_co-1_prod",
                                            std::string(kOrgA) + "_co-2_prod"));
}

}  // namespace
}  // namespace ovra::appcore

namespace ovra::appcore {
namespace {

// The login is undone when the user record cannot be read, and the new token has deleted the one
// that was stored: the uploads are nobody's that the core knows, and stay as they were.
TEST_F(CoreTest, UploadsNotYetDeliveredOutliveALoginThatIsUndone) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  pb::PBAssortmentMatch match;
  match.set_orgnum(kOrgA);
  match.set_orderid("co-1");
  match.set_isharvester(true);
  match.set_uploadstate(pb::S0_CREATED____UPLOAD_FILE);
  const std::string key = std::string(kOrgA) + "_co-1_prod";
  ASSERT_OK(uploads::WriteEntry(*core_->auth().store(), key, wire::Encode(match).value()));

  // Logged in again while logged in, and after the admin's logout, which keeps the store.
  for (const bool logged_out_first : {false, true}) {
    if (logged_out_first) ASSERT_OK(core_->LogoutKeepingData());
    // The login itself is accepted, but reading the user record fails with 503, which the result
    // reports as a missing organisation.
    servers_.auth().http().Inject(standin::Fault::WithStatus(503).On("/getMe"));
    EXPECT_TRUE(LogIn().MissingOrg);
    servers_.auth().http().ClearFaults();
    EXPECT_THAT(uploads::ListKeys(*core_->auth().store()).value(), ElementsAre(key));
    // A login that succeeds still finds the entry. It also leaves the user logged in, which is the
    // state the second round starts from.
    ASSERT_EQ(LogIn().Failure, "");
    EXPECT_THAT(uploads::ListKeys(*core_->auth().store()).value(), ElementsAre(key));
  }
}

}  // namespace
}  // namespace ovra::appcore
