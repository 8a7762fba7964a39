/*
 * Drives the opening and maintenance functions through a fixture app whose servers each test fills
 * itself. A test publishes layers, puts rows on the sync server, opens collections from the
 * login's config, and then looks in the local databases for the rows that should have arrived or
 * left. Tests that open a collection more than once keep the same app, because the databases and
 * the markers in its store must outlast the first opening.
 */
#include <gmock/gmock.h>

#include "base/cache/values.h"
#include "base/task/event.h"
#include "devadav/databases/maintenance.h"
#include "devadav/databases/opening.h"
#include "sync/features/search.h"
#include "sync/jobs/jobs_sync.h"
#include "sync/jobs/sync_filter.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::appdbs {
namespace {

using fixture::kJobs;
using fixture::kStands;
using testing::ElementsAre;

// Looks only in the local database, so a row counts as held once a sync has brought it down. The
// collection must already be open.
bool Holds(const fixture::App& app, std::string_view collection, std::string_view global_id) {
  return app.dbs()
      .GetSyncDb(collection)
      .value()
      ->db()
      .GetFeatureForGlobalId(global_id)
      ->has_value();
}

// Answers a copy, so a test may change the entry, for example set synceverything, and leave the
// login's SyncConfig as it was. The collection must be in that config, since the lookup is
// dereferenced at once.
pb::ConfigSyncCollection EntryOf(fixture::App& app, std::string_view collection) {
  const pb::ConfigSyncCollection entry =
      *orgconfig::GetCollection(app.env().login()->SyncConfig, collection);
  app.servers().PublishLayer(entry);
  return entry;
}

TEST(Opening, ACompanysCollectionsOpenWithItsFirstJob) {
  fixture::App app({.user = fixture::kContractor,
                    .registry = [](const auto&, appstate::Login& login, auto& options) {
                      // The login and the options share one filter object. The prefix that
                      // addSyncDatabasesForPrefix adds through the login therefore also changes
                      // what ColShouldBeSynced answers below.
                      options.ShouldSync = login.syncFilter = std::make_shared<jobsync::SyncFilter>(
                          std::set<std::string>(), [](auto name) { return name == kJobs; });
                    }});
  app.servers().PublishLayers(app.env().login()->SyncConfig);
  app.servers().sync().Put(kStands, "mine", {{"_parentGlobalId", "job-1"}});
  app.servers().sync().Put(kStands, "other", {{"_parentGlobalId", "job-2"}});

  ASSERT_OK(addSyncDatabases(app));
  ASSERT_THAT(app.dbs().CollectionNames(), ElementsAre(kJobs));
  EXPECT_TRUE(app.Open(kJobs)->SendAllGlobalIdsToServer);

  // With no job id, a collection that is filtered by parent is passed over, so UMPlantelager opens
  // and kStands does not.
  addSyncDatabasesForPrefix(app, "UM", "");
  EXPECT_OK(app.dbs().GetSyncDb("UMPlantelager"));
  EXPECT_FALSE(app.dbs().GetSyncDb(kStands));

  // The filter for kStands is now _parentGlobalId = "job-1". Row "mine" matches it, while "other"
  // belongs to "job-2" and stays on the server.
  addSyncDatabasesForPrefix(app, "UM", "job-1");
  EXPECT_TRUE(app.dbs().ColShouldBeSynced(kStands));
  EXPECT_TRUE(Holds(app, kStands, "mine"));
  EXPECT_FALSE(Holds(app, kStands, "other"));
  EXPECT_OK(
      syncfeatures::SearchForFeaturesByAttribute(app.dbs(), "_parentGlobalId", "job-1", kStands));
}

TEST(Opening, OneFailureDoesNotStopTheOthers) {
  fixture::App app;
  EntryOf(app, kStands);  // The server has no other.
  // The answer is the failure of a collection whose layer was not published, yet kStands has
  // opened beside it.
  EXPECT_FALSE(addSyncDatabases(app));
  EXPECT_OK(app.dbs().GetSyncDb(kStands));
}

TEST(Opening, RowsOfAFilterThatIsNoLongerConfiguredLeave) {
  fixture::App app({.user = fixture::kContractor});
  const pb::ConfigSyncCollection entry = EntryOf(app, "UMOrg");
  app.servers().sync().Put("UMOrg", "own", {{"_workTeamOrgNum", fixture::kContractorOrgNum}});
  app.servers().sync().Put("UMOrg", "former", {{"_workTeamOrgNum", "100000099"}});
  ASSERT_OK(addSyncDatabaseFromConfig(app, entry));
  // Plays the part of an older configuration: adding this filter to the open database brings
  // "former" down. Asserting that it arrived shows that its later absence comes from the pruning.
  pb::PBSyncInputFilter former;
  *former.add_attributequeryfilter() = jobsync::JobFilter("_workTeamOrgNum", "100000099");
  ASSERT_OK(app.Open("UMOrg")->AddSyncFilters({}, former));
  ASSERT_TRUE(Holds(app, "UMOrg", "former"));

  ASSERT_OK(addSyncDatabaseFromConfig(app, entry));
  EXPECT_TRUE(Holds(app, "UMOrg", "own"));
  EXPECT_FALSE(Holds(app, "UMOrg", "former"));
}

// A collection configured to sync everything leaves the rest of its filter unused, also when it
// is opened again and when a company's first job opens it.
TEST(Opening, ACollectionThatSyncsEverythingIsNotFiltered) {
  fixture::App app({.user = fixture::kContractor});
  pb::ConfigSyncCollection entry = EntryOf(app, "UMOrg");
  // If the entry had no conditions of its own, the test would pass even with synceverything
  // ignored.
  ASSERT_FALSE(entry.syncfilter().ors().empty());
  entry.mutable_syncfilter()->set_synceverything(true);
  app.servers().sync().Put("UMOrg", "own", {{"_workTeamOrgNum", fixture::kContractorOrgNum}});
  app.servers().sync().Put("UMOrg", "former", {{"_workTeamOrgNum", "100000099"}});

  ASSERT_OK(addSyncDatabaseFromConfig(app, entry));
  // The second opening meets a database that already holds both rows, so pruning by the unused
  // conditions would show as a loss of "former".
  ASSERT_OK(addSyncDatabaseFromConfig(app, entry));
  EXPECT_TRUE(Holds(app, "UMOrg", "own"));
  EXPECT_TRUE(Holds(app, "UMOrg", "former"));
  EXPECT_FALSE(initialSyncFilterForActivatedJob(entry, "job-1").has_value());
}

TEST(Opening, AnOwnersFilteredEndReportsAreSwitchedToFullSyncOnce) {
  constexpr char kReports[] = "UMSluttrapport";
  fixture::App app;
  const pb::ConfigSyncCollection entry = EntryOf(app, kReports);
  app.servers().sync().Put(kReports, "theirs", {{"_workTeamOrgNum", fixture::kContractorOrgNum}});
  app.servers().sync().Put(kReports, "own", {{"_workTeamOrgNum", fixture::kOwnerOrgNum}});
  pb::PBSyncInputFilter earlier;
  *earlier.add_attributequeryfilter() =
      jobsync::JobFilter("_workTeamOrgNum", fixture::kOwnerOrgNum);
  // Goes straight to SyncDbs, so the file exists with a filter but without a marker. Opening
  // through addSyncDatabaseFromConfig would have marked the new file as done.
  ASSERT_OK(app.dbs().AddSyncDatabase({}, {.Collection = kReports, .Filter = earlier}));

  // Without the server it is not done, and is tried again.
  constexpr char kMarker[] = "devadav_sync_only_fullsync_UMSluttrapport_20260421";
  app.servers().sync().server().SetDown(true);
  // The sync inside the migration fails here. That is only logged, so the opening succeeds while
  // the marker stays unwritten.
  ASSERT_OK(addSyncDatabaseFromConfig(app, entry));
  EXPECT_FALSE(cache::BoolFromCacheNoErr(app.store(), kMarker));
  app.servers().sync().server().SetDown(false);
  ASSERT_OK(addSyncDatabaseFromConfig(app, entry));
  EXPECT_TRUE(Holds(app, kReports, "theirs"));
  EXPECT_TRUE(cache::BoolFromCacheNoErr(app.store(), kMarker));

  // Clearing first makes the count cover the third opening alone. No requests means that the
  // marker held back another full pull.
  app.servers().sync().server().ClearRequests();
  ASSERT_OK(addSyncDatabaseFromConfig(app, entry));
  EXPECT_EQ(app.servers().sync().server().RequestCount(), 0U);
}

TEST(Maintenance, TheBackgroundRefreshPullsTheJobsAndThenTellsTheHost) {
  struct Host final : Callbacks {
    void Message(std::string_view event) override {
      // The name is stored before the event is set, so a thread woken by `told` finds it in
      // `names`.
      names.Lock()->push_back(
          wire::Decode<pb::PBCallback>(event)->refreshviewmodel().viewmodelname());
      told.Set();
    }
    task::Guarded<std::vector<std::string>> names;
    task::Event told;
  };
  fixture::App app;
  const auto host = std::make_shared<Host>();
  app.env().events.SetCallbacks(host);
  app.Open(kJobs);
  // Put after the opening, so that the background refresh is what brings the row down.
  app.servers().sync().Put(kJobs, "job-1");

  triggerBackgroundRAravadadedRefresh(app, "first");
  // Falls within the ten-second pause and is dropped rather than queued, so the host hears only
  // "first" and "later".
  triggerBackgroundRAravadadedRefresh(app, "too soon");
  ASSERT_OK(host->told.Take({}));
  EXPECT_TRUE(Holds(app, kJobs, "job-1"));
  // Eleven seconds is just past the pause of ten. The clock is moved by hand, so the test does not
  // wait.
  app.clock().Advance(11s);
  triggerBackgroundRAravadadedRefresh(app, "later");
  ASSERT_OK(host->told.Take({}));
  EXPECT_THAT(host->names.Load(), ElementsAre("first", "later"));

  app.env().clearLoggedInRuntimeState();
  EXPECT_THAT(refreshAllRAravadaded(app), FailsWith("devadav yet initialized"));
  EXPECT_THAT(UploadSyncDatabases(app), FailsWith("SyncDbs not initialized"));
}

TEST(Maintenance, TheDatabasesGoToSupport) {
  fixture::App app;
  standin::CloudStorage& storage = app.servers().storage();
  app.Open(kJobs);
  ASSERT_OK_AND_ASSIGN(const pb::PBString location, UploadSyncDatabases(app));
  EXPECT_THAT(location.value(), testing::HasSubstr("VozuVarora"));
  EXPECT_EQ(storage.Names("oqsession-test").size(), 1U);
}

}  // namespace
}  // namespace ovra::appdbs
