/*
 * Checks what is left of one login when the next begins, and which events reach a host that
 * connects late. A snapshot kept across a logout is compared with one taken afterwards, a filled
 * environment is cleared and searched for leftovers, and events are sent before, between and after
 * the changes of sink.
 */
#include "devadav/state/snapshot.h"

#include "base/text/strings.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::appstate {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(Snapshot, AnOperationUnderWayDoesNotReachTheNextLogin) {
  fixture::App app;
  app.AddJob();
  const Snapshot old = app;

  const fixture::Proxy next_proxy;
  app.dbs().Shutdown();
  ASSERT_OK(app.store().Shutdown());
  app.env().clearLoggedInRuntimeState();
  app.env().Auth->WithCacheServer(next_proxy.server());
  // This login has no registry, so GetSyncDb on the new snapshot has to fail below.
  app.env().Publish({.ClientID = "next"});

  EXPECT_NE(old.login().ClientID, "next");
  // The old snapshot still holds the store that was shut down, so the write fails instead of
  // landing in the next login's list.
  EXPECT_FALSE(app.env().jobLists.addCacheAction(old.store(), kActivatedJobs, {.GlobalID = "1"}));
  const Snapshot next = app;
  EXPECT_EQ(next.CacheServer(), next_proxy.server());
  EXPECT_THAT(ReadJobList(next.store(), kActivatedJobs).value(), IsEmpty());
  EXPECT_THAT(next.GetSyncDb(fixture::kJobs), FailsWith("SyncDbs not initialized"));

  // Without a proxy the snapshot still has a store, but one whose reads fail.
  app.env().Auth->WithCacheServer(nullptr);
  EXPECT_EQ(app.snapshot().CacheServer(), nullptr);
  EXPECT_FALSE(ReadJobList(app.snapshot().store(), kActivatedJobs));
}

TEST(Environment, LogoutLeavesNothingOfTheUser) {
  fixture::App app;
  Environment& env = app.env();
  env.currentJob.Set({.GlobalID = "1"});
  env.overviewMapContext.Set({});
  env.jobWorkStatusCache.put("a", "b", "c", "Completed");
  env.jobsList.storeVisibleJobIDsForMapFilter("filter", {"1"});
  env.jobsListCaches.jobsListCandidateCache.Store("key", {});
  env.offlineWarmupOnce.Store({"UM"});
  env.skipNextTotalsSync = true;

  env.clearLoggedInRuntimeState();
  // A write that arrives after the logout must not bring a current job back.
  env.currentJob.SetGeomGlobalID("late");

  EXPECT_EQ(env.login()->SyncDbs, nullptr);
  EXPECT_FALSE(env.syncDbsReady || env.skipNextTotalsSync);
  EXPECT_FALSE(env.currentJob.Get() || env.overviewMapContext.Get());
  EXPECT_FALSE(env.jobWorkStatusCache.get("a", "b", "c"));
  EXPECT_FALSE(env.jobsList.visibleJobsForMapFilter("filter"));
  EXPECT_FALSE(env.jobsListCaches.jobsListCandidateCache.Find("key").value);
  EXPECT_THAT(env.offlineWarmupOnce.Load(), IsEmpty());
  EXPECT_THAT(env.didRunSetupWithOrgNums.Load(), IsEmpty());
}

std::vector<std::string> ViewModelNames(const std::vector<pb::PBCallback>& sent) {
  std::vector<std::string> names;
  for (const pb::PBCallback& event : sent)
    names.push_back(event.refreshviewmodel().viewmodelname());
  return names;
}

TEST(HostEvents, TheFirstSinkGetsWhatCameBeforeItAndOnlyWhatTheHostCanRead) {
  HostEvents events;
  EXPECT_TRUE(events.Wanted());
  events.RefreshViewModel("map", "while starting");
  events.RefreshViewModel("map", "still starting");
  const auto host = std::make_shared<fixture::EventLog>();
  events.SetCallbacks(host);
  const fixture::LogCapture log;
  // The byte FF never occurs in UTF-8, so this text cannot go out in a protobuf string. The event
  // is logged and skipped, and the one after it still arrives.
  events.RefreshViewModel("map", "\xFF");
  events.RefreshViewModel("jobsList", "activeJobs");

  EXPECT_THAT(ViewModelNames(host->Take()),
              ElementsAre("while starting", "still starting", "activeJobs"));
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Unable to marshal callback"));

  events.SetCallbacks(nullptr);
  EXPECT_FALSE(events.Wanted());
  // Events are held only until the first sink is set. This one is dropped, so the host gets
  // nothing when it is set again.
  events.RefreshViewModel("map", "nobody listens");
  events.SetCallbacks(host);
  EXPECT_THAT(host->Take(), IsEmpty());
}

TEST(HostEvents, HoldsOnlySoManyBeforeThereIsASink) {
  const fixture::LogCapture log;
  HostEvents events;
  // Five more than can be held: the sink gets kMaxHeld of them, and the log has the warning once,
  // not five times.
  for (size_t i = 0; i < HostEvents::kMaxHeld + 5; ++i) events.RefreshViewModel("map", "x");
  const auto host = std::make_shared<fixture::EventLog>();
  events.SetCallbacks(host);
  EXPECT_EQ(host->Take().size(), HostEvents::kMaxHeld);
  EXPECT_EQ(text::Count(log.Text(), "WARN No event sink yet"), 1u);
}

}  // namespace
}  // namespace ovra::appstate
