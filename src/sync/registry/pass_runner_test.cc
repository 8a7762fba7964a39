/*
 * Tests the passes through the registry's public calls, with a test server and injected network
 * faults, and then FailureReports by itself. Where calls must overlap, a stalled request keeps the
 * first pass under way until the second caller is known to wait for it, and only then is the
 * request released. The listener records the callbacks and the server the exchanges, so order and
 * number can be compared.
 */
#include "base/file/file.h"
#include "base/task/event.h"
#include "base/task/future.h"
#include "sync/registry/failure_reports.h"
#include "sync/registry/registry_test.h"
#include "sync/server/errors.h"

namespace ovra::syncdbs {
namespace {

using PassTest = RegistryTest;

TEST_F(PassTest, SyncsThePriorityFirstAndTellsTheCallback) {
  dbs_->Sync({});
  // A pass over no collections is still framed, but does not claim that everything is in sync.
  EXPECT_THAT(listener_->Take(), ElementsAre("started", "finished"));

  AddAll({"A", "B", "C"});
  server_.Put("B", "1");
  // The second C is dropped and None is skipped without an error; A and B follow in the table's
  // order.
  EXPECT_OK(dbs_->SyncWithCollPrio({}, {}, {"C", "None", "C"}).Error());
  EXPECT_THAT(TakeExchanges(), ElementsAre("C", "A", "B"));
  EXPECT_THAT(listener_->Take(), ElementsAre("started", "updated B", "finished", "in sync"));

  // Named collections go in sorted order, and here None is an error. A and B are synced all the
  // same.
  const SyncClientSummaries named = dbs_->SyncCollections({}, {}, {"B", "None", "A", "B"});
  EXPECT_THAT(TakeExchanges(), ElementsAre("A", "B"));
  EXPECT_THAT(named.Error(), FailsWith("None: requested collection is not ready for sync"));
  EXPECT_THAT(listener_->Take(), ElementsAre("started", "failed"));
}

// A removal syncs the order's collections so as to push its edits before it lets them go. A sync of
// them under way that had read what to push before the edit was saved must not answer for it.
TEST_F(PassTest, ANamedSyncThatComesDuringAnotherPushesWhatWasSavedSince) {
  AddAll({"A"});
  dbs_.Save("A", "1");
  // Used up by the first request, so the pass that the later call runs for itself is not held.
  http().Inject(Fault::Stall().Once());
  const auto first = task::Async([&] { return dbs_->SyncCollections({}, {}, {"A"}); });
  http().AwaitStalled();
  dbs_.Save("A", "2");
  const auto later = task::Async([&] { return dbs_->SyncCollections({}, {}, {"A"}); });
  // Without this wait the first pass could be over before the second call joined it, and the case
  // would not be tested.
  dbs_->AwaitSyncCollectionsCallers({"A"}, 2);

  http().ReleaseStalled();
  EXPECT_OK(first.Get().Error());
  EXPECT_OK(later.Get().Error());
  EXPECT_THAT(server_.Rows("A"), SizeIs(2));
  EXPECT_FALSE(dbs_->GetSyncDb("A").value()->HasPendingLocalChanges().value());
}

// The loop pushes every second. A sync that the user asks for while such a pass is under way must
// still fetch what the server has for the collections without local changes.
TEST_F(PassTest, AFullPassThatComesDuringAPushOnlyOneStillPulls) {
  AddAll({"A", "B"});
  // Leaves A and B remembered as having nothing to push, so the push-only pass below takes A
  // alone.
  dbs_->Sync({});
  TakeExchanges();
  listener_->Take();
  dbs_.Save("A", "1");
  server_.Put("B", "1");
  http().Inject(Fault::Stall().Once());
  const auto push = task::Async([&] { return dbs_->Sync({}, {.pushOnly = true}); });
  http().AwaitStalled();
  const auto full = task::Async([&] { return dbs_->Sync({}); });
  dbs_->AwaitSyncCallers(2);

  http().ReleaseStalled();
  EXPECT_THAT(push.Get().Summaries, ElementsAre(Key("A")));
  // This call joined the push-only pass, which does not cover it, and so ran a full one that also
  // fetched B's row.
  const SyncClientSummaries pulled = full.Get();
  EXPECT_OK(pulled.Error());
  EXPECT_THAT(pulled.Summaries, ElementsAre(Key("A"), Key("B")));
  EXPECT_THAT(dbs_.Column("B", "note"), SizeIs(1));
  // Each caller's calls come in order, but the two callers' may interleave.
  EXPECT_THAT(listener_->Take(), testing::UnorderedElementsAre("updated A", "started", "updated B",
                                                               "finished", "in sync"));
  // A push-only pass that comes during a full one shares it.
  http().Inject(Fault::Stall().Once());
  const auto again = task::Async([&] { return dbs_->Sync({}); });
  http().AwaitStalled();
  const auto joined = task::Async([&] { return dbs_->Sync({}, {.pushOnly = true}); });
  dbs_->AwaitSyncCallers(2);
  http().ReleaseStalled();
  EXPECT_THAT(again.Get().Summaries, SizeIs(2));
  // The joined call gets the full pass's outcome, with a summary for B too, though it asked only
  // for a push.
  EXPECT_THAT(joined.Get().Summaries, SizeIs(2));
}

TEST_F(PassTest, APushOnlyPassTakesWhatHasChangedUntilThatIsPushed) {
  AddAll({"A", "B"});
  const auto push = [&] {
    dbs_->Sync({}, {.pushOnly = true});
    return TakeExchanges();
  };
  // Neither collection has a remembered id yet, so the first push takes both, and the next takes
  // none.
  EXPECT_THAT(push(), ElementsAre("A", "B"));
  EXPECT_THAT(listener_->Take(), ElementsAre("in sync"));
  EXPECT_THAT(push(), IsEmpty());

  dbs_.Save("B", "1");
  // The failed exchange leaves B without a new remembered id, so the following push takes it
  // again.
  http().Inject(Fault::WithStatus(503).Once());
  EXPECT_THAT(push(), ElementsAre("B"));
  // The pass that pushes the first row ends with the second still pending. It remembers no id, so
  // one more push takes B, and the one after that finds nothing.
  InFlight([&] { dbs_.Save("B", "2"); });
  EXPECT_THAT(push(), ElementsAre("B"));
  EXPECT_THAT(push(), ElementsAre("B"));
  EXPECT_THAT(push(), IsEmpty());
  EXPECT_THAT(server_.Rows("B"), SizeIs(2));

  // `force` skips the comparison of ids, so unchanged collections are exchanged as well.
  dbs_->Sync({}, {.force = true, .pushOnly = true});
  EXPECT_THAT(TakeExchanges(), ElementsAre("A", "B"));
}

TEST_F(PassTest, AShouldSyncAloneChooses) {
  AddAll({"A", "B", "Off"});
  ASSERT_OK(dbs_->GetSyncDb("Off").value()->MaintainPushPullDisabledFlags(true, true));
  // With both push and pull disabled, Off is left out as long as there is no ShouldSync.
  EXPECT_THAT(dbs_->Sync({}).Summaries, ElementsAre(Key("A"), Key("B")));

  dbs_.Restart([](auto& options) { options.ShouldSync = std::make_shared<AllBut>("B"); });
  // Makes sure that B is open, so that its absence below is due to ShouldSync and not to a missing
  // database.
  ASSERT_OK(dbs_->GetSyncDb("B"));
  dbs_->Sync({});
  // Off is taken in spite of its flags, and A although nothing has changed since the full pass.
  EXPECT_THAT(dbs_->Sync({}, {.pushOnly = true}).Summaries, ElementsAre(Key("A"), Key("Off")));
}

TEST_F(PassTest, AnUpdateIsAnnouncedWhileThePassGoesOn) {
  AddAll({"A", "B"});
  server_.DisableBatches();
  server_.Put("A", "1");
  task::Event announced;
  listener_->Once("updated A", [&] { announced.Set(); });
  server_.OnExchange([&](const pb::PBSyncInput& input, auto&) {
    // B's exchange waits for A's announcement, so a pass that kept its announcements until the end
    // would hang here.
    if (input.collection() == "B") announced.Wait();
  });
  EXPECT_OK(dbs_->Sync({}).Error());
}

TEST_F(PassTest, EveryCallbackMayCallBackIn) {
  AddAll({"A", "B"});
  for (const char* call : {"started", "updated A", "finished", "in sync"}) {
    for (const bool parallel : {false, true}) {
      // The note differs from round to round, so there is an update of A to announce each time.
      server_.Put("A", "1", {{"note", Sprint(call, parallel)}});
      if (parallel) dbs_.Save("A", call);
      bool done = false;
      listener_->Once(call, [&] {
        // These calls would hang if the callback ran while the outer pass still held its flight or
        // the lock that a removal waits for. B is added again for the next round.
        EXPECT_OK(dbs_->Sync({}).Error());
        EXPECT_OK(dbs_->SyncCollections({}, {}, {"A"}).Error());
        EXPECT_OK(dbs_->RemoveSyncDatabase("B"));
        dbs_.Add("B");
        done = true;
      });
      EXPECT_OK(dbs_->Sync({}, {.parallel = parallel}).Error());
      EXPECT_TRUE(done) << call;
    }
  }

  Define("New");
  server_.Put("New", "1");
  // The callback asks for the very collection whose creation is announcing the update.
  listener_->Once("updated New", [&] { dbs_.Add("New"); });
  dbs_.Add("New");
}

TEST_F(PassTest, ACallbackOfABackgroundPassMayLogOut) {
  AddAll({"A"});
  server_.Put("A", "1");
  task::Event done;
  listener_->Once("updated A", [&] {
    // Removes the databases from within a callback of the background pass, so it must not wait for
    // that same pass to end.
    EXPECT_OK(dbs_->NukeWithError());
    done.Set();
  });
  dbs_->SyncInBackground();
  done.Wait();
  EXPECT_FALSE(file::FileExists(PathOf("A")));
}

TEST_F(PassTest, TheLoopKeepsItsSchedule) {
  AddAll({"A"});
  dbs_.Restart([](auto& options) {
    options.SyncInterval = 2500ms;
    options.DeferSyncLoop = true;
  });
  EXPECT_EQ(clock_.PendingAlarms(), 0);
  dbs_->StartSyncLoop();
  // A second start must not add a loop, which would show in the sleepers and the request counts.
  dbs_->StartSyncLoop();
  clock_.AwaitSleepers(1);

  // Ends the loop's sleep, and answers the requests that it makes before the next.
  const auto step = [&] {
    // Advances by exactly the latest sleep, so one step is one round of the loop.
    clock_.Advance(clock_.Sleeps().back());
    clock_.AwaitSleepers(1);
    const std::string requests = Sprintf("%d pings, %d syncs", http().RequestCount("GET /ping"),
                                         http().RequestCount(kSingle));
    http().ClearRequests();
    return requests;
  };
  // The first round fails at the ping and makes no sync, so the sync's fault is left for the
  // second round.
  http().Inject(Fault::WithStatus(503).On("GET /ping").Once());
  http().Inject(Fault::WithStatus(503).On(kSingle).Once());
  EXPECT_EQ(step(), "1 pings, 0 syncs");
  EXPECT_EQ(step(), "1 pings, 1 syncs");
  EXPECT_EQ(step(), "1 pings, 1 syncs");
  // The next round only pushes, without a ping, and would make no request at all without this
  // change.
  dbs_.Save("A", "1");
  EXPECT_EQ(step(), "0 pings, 1 syncs");
  EXPECT_EQ(step(), "1 pings, 1 syncs");
  // The loop starts with 10 s. The failed ping is followed by 30 s, the failed sync by 5 s, and
  // the rounds that succeed by 1 s.
  EXPECT_THAT(clock_.Sleeps(), ElementsAre(10s, 30s, 5s, 1s, 1s, 1s));

  dbs_->Shutdown();
  EXPECT_THAT(log_.Text(), HasSubstr("Sync loop stopped"));
}

// A client id begins with the user's phone number: the lines of failed passes show the rest.
TEST_F(PassTest, AFailedPassLogsTheClientIdWithoutThePhoneNumber) {
  dbs_.Restart([](auto& options) { options.ClientId = "4791234567_ab12_stg"; });
  AddAll({"A"});
  server_.DisableBatches();
  // A status 500 is logged as the collection's own failure, while the dropped connection below
  // makes an episode, so both kinds of line are checked.
  http().Inject(Fault::WithStatus(500).On(kSingle).Once());
  EXPECT_THAT(dbs_->Sync({}).Error(), FailsWith("gave unexpected status code 500"));
  http().Inject(Fault::Drop().On(kSingle).Once());
  EXPECT_THAT(dbs_->Sync({}).Error(), FailsWith("network connection"));
  dbs_->Shutdown();
  EXPECT_THAT(log_.Text(), AllOf(HasSubstr("WARN Sync A failed: calling sync"),
                                 HasSubstr("WARN Sync connectivity failure"),
                                 HasSubstr("u=%2A_ab12_stg"), Not(HasSubstr("4791234567"))));
}

// Makes an error that ClassifyNetworkError recognizes, which reportSyncResults needs to count it
// towards an episode.
Error Unreachable(http::NetworkErrorKind kind) {
  return syncserver::NewConnectivityError({.Operation = "sync", .Kind = kind, .Err = Error("no")});
}

TEST(FailureReportsTest, FailedPingsAreOneEpisode) {
  const fixture::LogCapture log;
  FakeClock clock;
  FailureReports reports(clock);
  // A success with no episode open and a cancellation both log nothing.
  reports.reportPingResult({});
  reports.reportPingResult(Error(kCanceled).Wrap("ping"));
  EXPECT_THAT(log.Lines(), IsEmpty());

  // Ten failures give one warning. A plain error has no network class, hence "other".
  for (int i = 0; i < 10; ++i) reports.reportPingResult(Error("status 503"));
  reports.reportPingResult({});
  EXPECT_THAT(log.Lines(),
              ElementsAre(AllOf(HasSubstr("WARN Sync server ping failure"), HasSubstr("other")),
                          HasSubstr("recovered")));
}

TEST(FailureReportsTest, OnlyTheNetworksFailuresMakeAnEpisodeAndOnlyAnAnswerEndsIt) {
  const fixture::LogCapture log;
  FakeClock clock;
  FailureReports reports(clock);
  const Error dns = Unreachable(http::NetworkErrorKind::kDns);
  const Error timeout = Unreachable(http::NetworkErrorKind::kTimeout);
  reports.reportSyncResults({.Errors = {{"A", timeout}, {"B", dns}, {"C", dns}}});
  // No network failure here, but C's summary does not say that the server answered, so the episode
  // goes on. A's refusal gets its own line, and B's cancellation none.
  reports.reportSyncResults(
      {.Errors = {{"A", Error("refused")}, {"B", Error(kCanceled)}}, .Summaries = {{"C", {}}}});
  reports.reportSyncResults({.Summaries = {{"C", {.ServerCallSucceeded = true}}}});
  // Opens a second episode, which the flush then ends.
  reports.reportSyncResults({.Errors = {{"A", dns}}});
  reports.flushFailureEpisodes();
  EXPECT_THAT(log.Lines(), ElementsAre(HasSubstr(Sprintf("B: %v; A: %v", dns, timeout)),
                                       "WARN Sync A failed: refused", HasSubstr("recovered"),
                                       HasSubstr("Sync connectivity failure"),
                                       HasSubstr("ended during shutdown")));
}

}  // namespace
}  // namespace ovra::syncdbs
