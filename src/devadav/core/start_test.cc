// Starting, logging in and restarting.

#include "auth/tradeendpoints/credentials.h"
#include "base/archive/zip.h"
#include "base/cache/values.h"
#include "base/file/path.h"
#include "base/language/language.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/fake_clock.h"
#include "devadav/core/core_test.h"
#include "devadav/core/local_servers.h"
#include "devadav/databases/maintenance.h"
#include "devadav/jobslist/candidates.h"
#include "devadav/setup/admin_org.h"
#include "schema/wire/wire.h"
#include "testing/check/log_capture.h"

namespace ovra::appcore {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

TEST_F(CoreTest, FromAnEmptyFolderThroughLoginToTheFirstSync) {
  servers_.sync().Put(fixture::kJobs, "job-1",
                      {{"_type", "Standard"}, {"_job_nrs", "1 (Planting)"}}, fixture::kInsideStand);
  // Starts before the core does, so the check for the token at the end covers the log of the whole
  // start and login.
  const fixture::LogCapture logged;
  ASSERT_OK(Restart());
  EXPECT_EQ(core_->snapshot().SyncDbs(), nullptr);
  EXPECT_EQ(language::Current(), language::kNorwegian);

  account::RequestActivationCode_PhoneNumber(core_->snapshot(), fixture::kOwner);
  // One more than the code that was sent, so it is certain to be wrong. The login that follows
  // shows that a wrong attempt does not spoil the next.
  const int64_t wrong_code = servers_.auth().LastCode(fixture::kOwner) + 1;
  EXPECT_TRUE(
      core_->ValidateActivationCode_PhoneNumber_Code(fixture::kOwner, wrong_code).InvalidCode);
  ASSERT_TRUE(LogIn().Success);

  const appstate::Snapshot app = core_->snapshot();
  std::vector<std::string> configured;
  for (const auto& entry : CollectionsOf(kOrgA)) configured.push_back(entry.name());
  EXPECT_THAT(app.SyncDbs()->CollectionNames(), testing::UnorderedElementsAreArray(configured));
  EXPECT_THAT(app.login().ClientID, testing::MatchesRegex(R"(\+4790000001_[a-zA-Z0-9]{5}_stg)"));
  EXPECT_TRUE(app.env().syncDbsReady);

  const std::vector<pb::PBCallback> events = events_->Take();
  // The order matters: the update comes from the first sync, while the databases are being opened,
  // and the logged-in event follows once the set-up is complete.
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].synccollectionupdate().collectionname(), fixture::kJobs);
  EXPECT_THAT(events[0].synccollectionupdate().updatedids(), ElementsAre("job-1"));
  EXPECT_TRUE(events[1].has_loggedincallback());

  app.login().FeatureServer->AddIncludeFields(fixture::kJobs, {"_globalId", "_job_nrs"});
  EXPECT_THAT(fixture::LoopbackClient()->Do({.url = MapQuery()}).value().body,
              testing::AllOf(HasSubstr("300050"), HasSubstr("Planting|not_activated")));
  // The set-up itself ran the migration and left this mark in the job database.
  EXPECT_TRUE(app.GetSyncDb(fixture::kJobs)
                  .value()
                  ->db()
                  .ValueForKey("raravadaded_point_geometry_migration_v1")
                  .value());

  EXPECT_OK(core_->SetupWithOrgNums({kOrgA}));
  // Setting up the same organisation again changes nothing. The databases are the very same
  // object, and no second event is sent.
  EXPECT_EQ(core_->snapshot().SyncDbs(), app.SyncDbs());
  EXPECT_EQ(TakeLoggedInEvents(), 0U);
  EXPECT_THAT(logged.Text(), testing::Not(HasSubstr(account::GetAuthToken(core_->auth()))));
}

// Each option removed in turn is reported ahead of those already missing, which fixes the order of
// the checks: DataFolder, then configClient, then syncFilter.
TEST_F(CoreTest, OnlyOneCoreIsStartedAtATime) {
  StartOptions incomplete = Options();
  incomplete.syncFilter = nullptr;
  EXPECT_THAT(InitAndStart(incomplete), FailsWith("syncFilter is required"));
  incomplete.configClient = nullptr;
  EXPECT_THAT(InitAndStart(incomplete), FailsWith("configClient is required"));
  // Not the current folder, which another user may have made.
  incomplete.DataFolder.clear();
  EXPECT_THAT(InitAndStart(incomplete), FailsWith("DataFolder is required"));

  ASSERT_OK(Restart());
  EXPECT_THAT(InitAndStart(Options()), FailsWith("already started"));
  ASSERT_OK(core_->Logout());
  // After its logout the first core no longer stands in the way of a second, although it still
  // exists.
  ASSERT_OK_AND_ASSIGN(const auto second, InitAndStart(Options()));
  // Destroying the first core must not give up the claim that the second now holds, so a further
  // start is still refused.
  core_.reset();
  EXPECT_THAT(InitAndStart(Options()), FailsWith("already started"));
}

TEST_F(CoreTest, ANewLoginsActiveListIsEmpty) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  const appdoc::CacheAction job{
      .Collection = fixture::kJobs, .SubCollection = fixture::kStands, .GlobalID = "job-1"};
  ASSERT_OK(core_->snapshot().env().jobLists.addCacheAction(core_->snapshot().store(),
                                                            appstate::kActivatedJobs, job));
  // Makes sure that there is something to lose: without this, the empty lists after the new login
  // would prove nothing.
  EXPECT_EQ(appstate::ReadJobList(core_->snapshot().store(), appstate::kActivatedJobs)->size(), 1);

  ASSERT_OK(core_->Logout());
  ASSERT_TRUE(LogIn().Success);
  EXPECT_THAT(appstate::ReadJobList(core_->snapshot().store(), appstate::kActivatedJobs).value(),
              IsEmpty());
  // Asked for through the jobs list as well, so that a list remembered from the earlier login
  // would be noticed even though the store is empty.
  EXPECT_THAT(
      jobslist::keyValuesForActivatedOrders(core_->snapshot(), appstate::kActivatedJobs).value(),
      IsEmpty());
}

TEST_F(CoreTest, AStartThatFailedMayBeTriedAgain) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  config_.SyncServer = "";
  // This start fails part of the way through. The one below succeeds only if the failure also gave
  // up the claim that lets a single core run at a time.
  EXPECT_THAT(Restart(),
              FailsWith("unable to setup sync server: config missing URL for sync server root"));
  config_.SyncServer = servers_.sync().url();
  EXPECT_OK(Restart());
}

TEST_F(CoreTest, ARestartWithEveryServerDownStartsFromWhatIsStored) {
  servers_.sync().Put(fixture::kJobs, "job-1");
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // Both are noted before the restart, to show that they are read back from the folder and not
  // made anew.
  const std::string client_id = core_->snapshot().login().ClientID;
  const std::vector<std::string> collections = core_->snapshot().SyncDbs()->CollectionNames();
  const auto set_down = [&](bool down) {
    for (standin::HttpServer* server : {&servers_.auth().http(), &servers_.config().http(),
                                        &servers_.sync().server(), &servers_.storage().server()}) {
      server->SetDown(down);
    }
  };

  set_down(true);
  // The start has to succeed with the sign-in, configuration, sync and storage servers all out of
  // reach.
  ASSERT_OK(Restart());
  const appstate::Snapshot app = core_->snapshot();
  EXPECT_EQ(app.login().ClientID, client_id);
  EXPECT_EQ(app.SyncDbs()->CollectionNames(), collections);
  EXPECT_TRUE(app.GetSyncDb(fixture::kJobs).value()->db().GetFeatureForGlobalId("job-1").value());

  ASSERT_NO_FATAL_FAILURE(EditJob("made-offline"));
  // Waiting for the 30 s sleep makes sure that the loop has tried and failed with the edit in
  // place. The push below is then a real second attempt.
  ASSERT_TRUE(Eventually([&] {  // The loop finds the server down, and waits to try again.
    clock_.Advance(1s);
    return std::ranges::count(clock_.Sleeps(), 30s) > 0;
  }));
  set_down(false);
  EXPECT_TRUE(IsPushed("made-offline"));
}

// A collection that the folder does not have yet, one that a new build adds say, cannot be fetched
// without the network. The start goes on with those the folder has, and the next one tries again.
TEST_F(CoreTest, ARestartWithoutTheNetworkIsNotStoppedByACollectionItCannotFetch) {
  servers_.sync().Put(fixture::kJobs, "job-1");
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // The core has the databases open, so it goes before one of the files is removed.
  core_.reset();
  ASSERT_OK(file::RemoveSQLiteDatabase(
      dir_.Path("Zedavudav/test/" + std::string(fixture::kStands) + ".sync.db")));
  servers_.sync().server().SetDown(true);
  // Leaves out the first login's event, so that the one counted below comes from the restart.
  events_->Take();

  ASSERT_OK(Restart());
  const appstate::Snapshot app = core_->snapshot();
  EXPECT_TRUE(app.GetSyncDb(fixture::kJobs).value()->db().GetFeatureForGlobalId("job-1").value());
  // The missing collection is simply absent from the snapshot, and asking for it is an error that
  // the caller has to handle.
  EXPECT_FALSE(app.GetSyncDb(fixture::kStands));
  EXPECT_EQ(TakeLoggedInEvents(), 1U);

  servers_.sync().server().SetDown(false);
  ASSERT_OK(Restart());
  EXPECT_OK(core_->snapshot().GetSyncDb(fixture::kStands));
}

TEST_F(CoreTest, ARestartSetsUpTheChosenOrganisationAlone) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // The choice is only stored here. It takes effect at the next start, which reads it before
  // deciding which organisations to set up.
  ASSERT_OK(appsetup::SetCurrentZedaVudavOrgNum(core_->snapshot().store(), org_b_));
  ASSERT_OK(Restart());
  EXPECT_THAT(core_->snapshot().login().OrgNums, ElementsAre(org_b_));

  // With no choice stored, the start returns to the user's own organisation.
  ASSERT_OK(appsetup::RemoveCurrentZedaVudavOrgNum(core_->snapshot().store()));
  ASSERT_OK(Restart());
  EXPECT_THAT(core_->snapshot().login().OrgNums, ElementsAre(kOrgA));
}

// A choice that this build does not admit, such as an organisation that has left the admin app
// since it was chosen, would fail every start: the host could neither choose again nor log out.
TEST_F(CoreTest, AStoredChoiceThatCannotBeSetUpIsForgottenAtTheStart) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // Covers a choice that names nothing, one that the user's access does not allow and one that is
  // unknown. Each round ends with kOrgA set up again, so the next starts from a working login.
  for (const std::string chosen : {"", fixture::kContractorOrgNum, "999999999"}) {
    SCOPED_TRACE(chosen);
    ASSERT_OK(appsetup::SetCurrentZedaVudavOrgNum(core_->snapshot().store(), chosen));
    ASSERT_OK(Restart());
    EXPECT_THAT(core_->snapshot().login().OrgNums, ElementsAre(kOrgA));
    // Forgetting the choice matters as much as starting without it: were it kept, the next start
    // would meet it again.
    EXPECT_EQ(appsetup::GetCurrentZedaVudavOrgNum(core_->snapshot().store()).value(), std::nullopt);
  }
}

TEST_F(CoreTest, AUserWithoutAUsableOrganisationIsLoggedOutAgain) {
  ASSERT_OK(Restart());
  const auth::ActivationResult refused = LogIn(fixture::kContractor);
  // Both halves count. The code was right, so the host has to be told of the missing organisation
  // and not of a failed code.
  EXPECT_TRUE(refused.MissingOrg && !refused.Success);
  EXPECT_EQ(refused.Failure, "user does not have access to an organization");
  EXPECT_FALSE(core_->auth().IsLoggedIn());

  // A record that lists no organisation says the same as one without the list.
  constexpr char kEmail[] = "kari@ulvmark.invalid";
  pb::PBUser without_organisations;
  without_organisations.set_email(kEmail);
  pb::PBUser with_none_listed = without_organisations;
  // Calling the mutable accessor is enough to make the field present, with no organisation in it.
  // That is the whole difference between the two records, and has_orgs() tells them apart in the
  // trace.
  with_none_listed.mutable_orgs();
  for (const pb::PBUser& record : {without_organisations, with_none_listed}) {
    SCOPED_TRACE(record.has_orgs());
    servers_.auth().http().Route("GET /getMe",
                                 http::Response{.body = wire::Encode(record).value()});
    ASSERT_TRUE(account::RequestActivationCode_Email(core_->snapshot(), kEmail).Success);
    const auth::EmailActivationResult by_email =
        core_->ValidateActivationCode_Email_Code(kEmail, servers_.auth().LastCode(kEmail));
    EXPECT_TRUE(by_email.MissingOrg && !by_email.Success);
    EXPECT_EQ(by_email.Failure,
              "You are not connected to any organization, check with the silviculture manager.");
    EXPECT_FALSE(core_->auth().IsLoggedIn());
    // A refused user must not look logged in to the host, not even for a moment.
    EXPECT_EQ(TakeLoggedInEvents(), 0U);
  }
}

TEST_F(CoreTest, ALoginThatIsUndoneKeepsWhatWasNeverPushed) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // An edit that has not reached the server, so the database file holds the only copy.
  ASSERT_NO_FATAL_FAILURE(EditJob("unpushed"));

  servers_.auth().http().Inject(standin::Fault::WithStatus(503).On("/getMe"));
  EXPECT_TRUE(LogIn().MissingOrg);
  EXPECT_FALSE(core_->auth().IsLoggedIn());
  // Of all the databases, only the one with the unpushed edit is left. The others can be fetched
  // again.
  EXPECT_THAT(DatabaseFiles(), ElementsAre("UMRAravadaded.sync.db"));

  servers_.auth().http().ClearFaults();
  ASSERT_TRUE(LogIn().Success);
  // The next login takes up the file that was kept and sends the edit.
  EXPECT_TRUE(IsPushed("unpushed"));
}

TEST_F(CoreTest, ALoginStandsWhenOnlySomeCollectionsCannotBeOpened) {
  ASSERT_OK(Restart());
  // Only the stands fail, so the set-up completes with an error status. The login has to tell this
  // apart from a user without an organisation, and must not undo itself.
  servers_.sync().FailExchanges(fixture::kStands, 503);
  const auth::ActivationResult result = LogIn();
  EXPECT_TRUE(result.Success && !result.MissingOrg) << result.Failure;
  EXPECT_TRUE(core_->auth().IsLoggedIn());
  EXPECT_EQ(TakeLoggedInEvents(), 1U);
  const appstate::Snapshot app = core_->snapshot();
  EXPECT_TRUE(app.GetSyncDb(fixture::kJobs));
  EXPECT_FALSE(app.GetSyncDb(fixture::kStands));
}

TEST_F(CoreTest, MapRequestsCarryTheTokenOfTheMoment) {
  standin::HttpServer maps;
  maps.Route("GET /tile", http::TextResponse(200, "tile"));
  // The header holds a placeholder, which is replaced by the token when a request goes out. A
  // token copied in at the start would be out of date after the first change.
  config_.RequestHeaders = {{maps.url(), {{"Authorization", {"Bearer {{oqtoken}}"}}}}};
  // Each call bypasses the cache, so it does reach the server, and the last request seen there is
  // the one just made.
  const auto sent = [&] {
    EXPECT_OK(core_->snapshot().CacheServer()->Get(proxy::kMapCache, maps.url() + "/tile",
                                                   cache::kWebNoCache));
    return maps.Requests().back().headers.Get("Authorization");
  };
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  EXPECT_EQ(sent(), "Bearer " + account::GetAuthToken(core_->auth()));

  const std::string second = servers_.auth().IssueToken(fixture::kOwner);
  ASSERT_OK(core_->SetAuthToken(second));
  EXPECT_EQ(sent(), "Bearer " + second);

  ASSERT_TRUE(LogIn().Success);
  const std::string third = account::GetAuthToken(core_->auth());
  EXPECT_EQ(sent(), "Bearer " + third);
  // SetAuthToken and the second login changed the token but not the organisations, so the only
  // event is the one from StartLoggedIn.
  EXPECT_EQ(TakeLoggedInEvents(), 1U) << "the same organisations are set up once";

  ASSERT_OK(core_->LogoutKeepingData());
  // After the logout the old token may no longer be sent, although the cache server still runs and
  // the databases are kept.
  EXPECT_THAT(sent(), testing::Not(HasSubstr(third)));
  EXPECT_THAT(DatabaseFiles(), testing::Not(IsEmpty()));
  ASSERT_TRUE(LogIn().Success);
  // The logout ended the set-up, so this login does the work again and sends an event, even though
  // the organisation is the same.
  EXPECT_EQ(TakeLoggedInEvents(), 1U);
}

TEST_F(CoreTest, TheDatabasesGoToSupportWithoutAnySecret) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  const appstate::Snapshot app = core_->snapshot();
  const std::string password = "skog-og-mark";
  const tradeendpoints::CredentialStore logins(
      app.shared_store(), std::make_shared<secrets::SecretStore>(app.env().WorkingDir));
  // Puts a password on disk, which also makes the key file that is read next. Together with the
  // token that gives three secrets to look for.
  ASSERT_OK(logins.PersistCredential({"kari", password, kOrgA}));
  ASSERT_OK_AND_ASSIGN(const std::string key,
                       file::ReadFile(file::JoinPath(app.env().WorkingDir, secrets::kKeyFileName)));
  const std::string token = account::GetAuthToken(core_->auth());
  EditJob("unpushed-job");

  ASSERT_OK(appdbs::UploadSyncDatabases(app));
  standin::CloudStorage& storage = servers_.storage();
  const std::string bucket = "oqsession-test";
  ASSERT_OK_AND_ASSIGN(const auto entries,
                       archive::ReadZip(*storage.Data(bucket, storage.Names(bucket).at(0))));
  // Guards against an archive that passes because it is empty: the unpushed edit has to be found
  // in at least one of the files.
  bool has_the_job = false;
  for (const auto& [name, content] : entries) {
    EXPECT_THAT(name, HasSubstr(".sync.db"));
    for (const std::string& secret : {token, password, key}) {
      // The raw bytes of each file are searched, so a secret left in a deleted row or an unused
      // page would be found as well.
      EXPECT_FALSE(content.contains(secret)) << name;
    }
    has_the_job |= content.contains("unpushed-job");
  }
  EXPECT_TRUE(has_the_job);
}

TEST_F(CoreTest, TheLocalServersPauseAndResume) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  const appstate::Snapshot app = core_->snapshot();
  // Adds up the map cache server and the feature server: 2 when both run, 0 when neither does.
  const auto running = [&] {
    return int{app.CacheServer()->IsRunning()} + int{app.login().FeatureServer->IsRunning()};
  };
  EXPECT_EQ(Stop(app), "");
  EXPECT_EQ(running(), 0);
  const Status resumed = AppStart(app);  // Another process may have taken a port meanwhile.
  // Holds for either outcome: success must mean that both servers run, and a failure that at least
  // one does not.
  EXPECT_EQ(running() == 2, resumed.has_value());
  AppStop(app);
  EXPECT_EQ(running(), 0);

  // Gives the deletion something to remove, so that the empty list below says something.
  ASSERT_OK(cache::BytesToCache(app.store(), "tile", "png", proxy::kMapCache));
  EXPECT_TRUE(DeleteAllCachedMapData(app).Success);
  EXPECT_THAT(app.CacheServer()->GetKeysFromColl(proxy::kMapCache).value(), IsEmpty());
  // Deleting the cached maps must leave the login alone.
  EXPECT_TRUE(core_->auth().IsLoggedIn());
}

TEST(Process, NamesAZoneByItsWholeHours) {
  // The zone belongs to the whole process, so the earlier one is put back for the tests that
  // follow.
  const oqtime::ScopedDeviceLocation restored(std::nullopt);
  // The name drops the part hour towards zero while the offset keeps it. 5400 s is an hour and a
  // half and is called UTC+1, and -12600 s is minus three and a half hours and is called UTC-3,
  // not UTC-4.
  for (const auto& [seconds, name] :
       {std::pair{5400, "UTC+1"}, {1800, "UTC+0"}, {-12600, "UTC-3"}}) {
    SetTimeZoneFromUTCOffset(seconds);
    EXPECT_EQ(oqtime::DeviceLocation().name(), name);
    EXPECT_EQ(oqtime::DeviceLocation().OffsetAt(0).seconds_east, seconds);
  }
}

// A host that reports Norway's offset of the moment is in Norway: a winter time reached in summer
// is shown with winter's offset, on its own date. Summer's offset in winter is another zone's.
TEST(Process, NorwaysOffsetOfTheMomentMeansNorwaysZone) {
  const oqtime::ScopedDeviceLocation restored(std::nullopt);
  constexpr double kNovemberEvening = 1'700'000'000;  // 2023-11-14 22:13:20 UTC.
  // In July Norway is two hours ahead, so 7200 s selects its zone. The November time is then shown
  // one hour ahead of UTC, by winter's rule.
  SetTimeZoneFromUTCOffset(7200, FakeClock(oqtime::Date(2023, 7, 1)));
  EXPECT_EQ(oqtime::DeviceLocation().name(), "Europe/Oslo");
  EXPECT_EQ(oqtime::DeviceLocationSortableDateWithSecondsFromEpoch(kNovemberEvening),
            "2023-11-14 23:13:20");
  // In December Norway is one hour ahead, so 7200 s gives a fixed zone instead. The same moment is
  // shown two hours ahead, which carries it past midnight to the 15th.
  SetTimeZoneFromUTCOffset(7200, FakeClock(oqtime::Date(2023, 12, 1)));
  EXPECT_EQ(oqtime::DeviceLocationSortableDateWithSecondsFromEpoch(kNovemberEvening),
            "2023-11-15 00:13:20");
}

}  // namespace
}  // namespace ovra::appcore
