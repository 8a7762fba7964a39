/*
 * Runs the hooks against a fixture app and checks what reaches the host, the caches, the list of
 * activated jobs and the sync filters. Events are taken from the fixture and turned into short
 * texts, so one list comparison covers their order, names and ids. Taking them also empties the
 * fixture's list, so a later check in the same test sees only what came after.
 */
#include <gmock/gmock.h>

#include "base/cache/values.h"
#include "devadav/hooks/activated_jobs.h"
#include "devadav/hooks/collection_events.h"
#include "devadav/hooks/reporter.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::apphooks {
namespace {

using fixture::kJobs;
using fixture::kStands;
using testing::ElementsAre;
using testing::IsEmpty;

// "COLLECTION +UPDATED -DELETED" and "refresh NAME".
std::vector<std::string> TakeEvents(const fixture::App& app) {
  std::vector<std::string> texts;
  for (const pb::PBCallback& event : app.events().Take()) {
    if (event.has_refreshviewmodel()) {
      texts.push_back("refresh " + event.refreshviewmodel().viewmodelname());
      continue;
    }
    const auto& update = event.synccollectionupdate();
    // The texts show ids and not counts, so a count that disagrees with its list has to be caught
    // here.
    EXPECT_EQ(update.numupdates(), update.updatedids_size());
    EXPECT_EQ(update.numdeletes(), update.deletedids_size());
    std::string& text = texts.emplace_back(update.collectionname());
    for (const std::string& id : update.updatedids()) text += " +" + id;
    for (const std::string& id : update.deletedids()) text += " -" + id;
  }
  return texts;
}

void Activate(const fixture::App& app, const std::string& collection, const std::string& id) {
  ASSERT_OK(app.env().jobLists.addCacheAction(app.store(), appstate::kActivatedJobs,
                                              {.Collection = collection, .GlobalID = id}));
}

std::vector<std::string> Activated(const fixture::App& app) {
  return JobsProvider(app).GlobalIdsForAllJobs().value();
}

TEST(CollectionEvents, AnEndReportIsAlsoAnnouncedAsItsJobs) {
  fixture::App app({.config = [](appdoc::Config& config) {
    // The first rule has no condition and must match nothing. The second matches the end reports.
    // The third would match only the jobs collection, and its absence below shows that the twin is
    // announced without refreshing view models.
    config.RefreshViewModels = {{.ViewModelName = "never"},
                                {.ViewModelName = "menu", .CollectionNameContains = "Slutt"},
                                {.ViewModelName = "jobs", .CollectionSuffix = "RAravadaded"}};
  }});
  app.Open(kJobs);
  SyncCollectionUpdated(app, "UMSluttrapport", {"a", "b"}, {"c"});
  EXPECT_THAT(TakeEvents(app),
              ElementsAre("UMSluttrapport +a +b -c", "UMRAravadaded +a +b -c", "refresh menu"));

  // Only UM's jobs collection is open, so TV's end report has no twin to announce.
  SyncCollectionUpdated(app, "TVSluttrapport", {"a"}, {});
  EXPECT_THAT(TakeEvents(app), ElementsAre("TVSluttrapport +a", "refresh menu"));

  // The jobs collection is still open, but until the databases count as ready the twin is not
  // looked for.
  app.env().syncDbsReady = false;
  SyncCollectionUpdated(app, "UMSluttrapport", {"a"}, {});
  EXPECT_THAT(TakeEvents(app), ElementsAre("UMSluttrapport +a", "refresh menu"));

  // The jobs collection ends with two of these suffixes and is expected once. It is announced
  // although syncDbsReady is still false, since this path does not ask for it.
  refreshCollectionsBySuffix(app, {"RAravadaded", "daded", "Geom"});
  EXPECT_THAT(TakeEvents(app), ElementsAre(kJobs));
}

TEST(CollectionEvents, CachesAreDroppedBeforeTheHostIsTold) {
  struct Watcher final : appstate::Observer {
    void CollectionChanged(const std::string&, const std::vector<std::string>&,
                           const std::vector<std::string>&) override {
      // Taking the events inside the callback records what the host had been sent at that moment.
      events_so_far = TakeEvents(*app);
    }
    void LoginReplaced() override {}
    const fixture::App* app = nullptr;
    // Stays unset if the observer is never called, which the check below tells apart from a call
    // that found no events.
    std::optional<std::vector<std::string>> events_so_far;
  };
  const fixture::App app;
  const auto watcher = std::make_shared<Watcher>();
  watcher->app = &app;
  app.env().observer.Store(watcher);
  auto& titles = app.env().jobsListCaches.jobSubtypeTitleCache;
  titles.Store("key", "title");

  SyncCollectionUpdated(app, kStands, {"a"}, {});
  EXPECT_THAT(watcher->events_so_far, testing::Optional(IsEmpty()));
  // A change of stands must empty the jobs list's caches, and the titles go with them.
  EXPECT_FALSE(titles.Find("key").value);
  EXPECT_THAT(TakeEvents(app), ElementsAre("UMPPlantingGeom +a"));
}

TEST(Reporter, TellsTheHostWhichTilesAreLoading) {
  const fixture::App app;
  // The reporter holds the environment only weakly; it is the app that keeps it alive during the
  // call.
  Reporter(app.snapshot().shared_env()).CacheServerInflightStatus({"a/1", "a/2"});
  const std::vector<pb::PBCallback> events = app.events().Take();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].maploadingstatecallback().outstandingrequestcount(), 2);
  EXPECT_THAT(events[0].maploadingstatecallback().urls(), ElementsAre("a/1", "a/2"));
}

TEST(ActivatedJobs, AJobThatSyncDeletesLosesItsEntryAndItsFilters) {
  // With the reporter as the registry's callback, a real sync pass leads to the clean-up, and the
  // test never calls it directly.
  fixture::App app({.registry = [](const auto& env, auto&, syncdbs::SyncDbsOptions& options) {
    options.Callback = std::make_shared<Reporter>(env);
  }});
  const JobsProvider provider(app);
  for (const auto& entry : provider.CollectionsToSyncByActivatedJobs(kJobs)) app.Open(entry.name());
  for (const char* id : {"gone", "stays"}) {
    app.Put(kJobs, id);
    Activate(app, kJobs, id);
    ASSERT_OK(jobsync::JobsSync({}, provider).addOrRemoveJob(kJobs, id, true));
  }
  // The same id under another company. It must outlive the deletion in kJobs, because an entry is
  // known by collection and id together.
  Activate(app, "TVRAravadaded", "gone");

  app.servers().sync().Delete(kJobs, "gone");
  ASSERT_OK(app.Open(kJobs)->TriggerSync({}));
  // The "gone" that is left is TV's entry; the one of kJobs has been removed.
  EXPECT_THAT(Activated(app), ElementsAre("stays", "gone"));
  const pb::PBSyncInputFilter filter = app.Open(kStands)->GetSyncFilter().value();
  // Both jobs were added to the sync, so a single filter that names "stays" shows that the other
  // job's filter was taken out.
  ASSERT_EQ(filter.attributequeryfilter_size(), 1);
  EXPECT_EQ(filter.attributequeryfilter(0).stringval(), "stays");
}

TEST(ActivatedJobs, TheCleanUpKeepsWhatItCannotRemoveAndWhatIsActivatedMeanwhile) {
  const fixture::App app;
  Activate(app, kJobs, "stuck");
  Activate(app, kJobs, "gone");
  // The remover fails for "stuck" and, while removing "gone", activates another job. The clean-up
  // must keep the first and must not write back an older list that lacks the second.
  cleanupActivatedJobsDeletedBySyncWithRemove(app, kJobs, {"stuck", "gone"},
                                              [&](const appdoc::CacheAction& job) -> Status {
                                                if (job.GlobalID == "stuck")
                                                  return Errorf("disk full");
                                                Activate(app, kJobs, "new");
                                                return {};
                                              });
  EXPECT_THAT(Activated(app), ElementsAre("stuck", "new"));
}

TEST(ActivatedJobs, AreKnownByTheirCompanies) {
  const fixture::App app({.prefixes = {"UM", "EH"}});
  Activate(app, kJobs, "a");
  Activate(app, "EHRAravadaded", "a");
  // A name too short to hold a two-letter company gives no prefix, so neither "X" nor job "b"
  // shows up below.
  Activate(app, "X", "b");
  EXPECT_THAT(getActivatedPrefixes(app.store()), ElementsAre("EH", "UM"));
  // Job "a" is activated under UM and then under EH, and the map holds one prefix for an id; EH is
  // the one expected.
  EXPECT_THAT(getJobPrefixMap(app.store()).value(), ElementsAre(testing::Pair("a", "EH")));

  const JobsProvider provider(app);
  const auto of_one = provider.CollectionsToSyncByActivatedJobs("EHRAravadaded");
  // A full collection name narrows the answer to that company's collections and leaves out the
  // jobs collection itself.
  EXPECT_NE(orgconfig::GetCollection(of_one, "EHDoneWork"), nullptr);
  EXPECT_EQ(orgconfig::GetCollection(of_one, "EHRAravadaded"), nullptr);
  EXPECT_EQ(orgconfig::GetCollection(of_one, kStands), nullptr);
  // "E" is too short to name a company, so the answer is not narrowed and includes UM's stands.
  EXPECT_NE(orgconfig::GetCollection(provider.CollectionsToSyncByActivatedJobs("E"), kStands),
            nullptr);

  // An unreadable list counts as no prefixes in the one function and as an error in the other.
  ASSERT_OK(cache::BytesToCache(app.store(), appstate::kActivatedJobs, "{"));
  EXPECT_THAT(getActivatedPrefixes(app.store()), IsEmpty());
  EXPECT_FALSE(getJobPrefixMap(app.store()));
}

}  // namespace
}  // namespace ovra::apphooks
