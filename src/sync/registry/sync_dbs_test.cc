/*
 * Drives a registry over real database files in a folder, together with a test server, an HTTP
 * layer that can inject faults and a clock that the test moves. A typical test defines a
 * collection on `server_`, adds it through `dbs_`, changes the server, the file or the connection,
 * and then checks the lists, the rows and the files that remain. Restart opens the folder afresh,
 * with other options or after a file has been damaged. The damage is done only after Shutdown,
 * when the registry has closed its databases.
 */
#include "sync/registry/sync_dbs.h"

#include "base/error/kinds.h"
#include "base/file/file.h"
#include "base/sqlite/database.h"
#include "base/task/event.h"
#include "org/companies/registry.h"
#include "sync/messages/filters.h"
#include "sync/registry/registry_test.h"
#include "testing/check/log_capture.h"
#include "testing/cloudstorage/cloud_storage.h"

namespace ovra::syncdbs {
namespace {

pb::PBSyncInputFilter NoteIs(std::string_view note) {
  return syncmessages::FilterOf(syncmessages::StringFilter("note", note));
}

// Overwrites the page of the table, or of the schema for an empty name.
void Damage(const std::string& path, const std::string& table = "") {
  // SQLite numbers its pages from 1, so with pages of 4096 bytes a table whose root page is 3
  // takes bytes 8192 to 12288. The schema is on page 1, which begins with the header; that part is
  // spared so that SQLite still recognises the file as a database.
  size_t begin = 100;  // After the file's header.
  size_t end = 4096;
  if (!table.empty()) {
    const auto db = sqlite::Database::Open(path).value();
    end *=
        *db->Read().QueryInt("SELECT rootpage FROM sqlite_master WHERE name = ?", {table}).value();
    begin = end - 4096;
  }
  std::string bytes = file::ReadFile(path).value();
  bytes.replace(begin, end - begin, end - begin, '\xFF');
  ASSERT_OK(file::WriteFile(path, bytes));
}

TEST_F(RegistryTest, NeedsItsProvidersAndAFolder) {
  // The options get worse step by step, and each new fault is reported ahead of those already
  // there. So the providers are checked before the folder is made, and AttachmentTargetProvider
  // before InitialDumpDownloader.
  SyncDbsOptions options = dbs_.options();
  options.WorkingDir = "/proc/none/work";
  EXPECT_THAT(NewSyncDbs({}, options), FailsWith("Unable to create folder /proc/none/work"));
  options.InitialDumpDownloader = nullptr;
  EXPECT_THAT(NewSyncDbs({}, options), FailsWith("InitialDumpDownloader is required"));
  options.AttachmentTargetProvider = nullptr;
  EXPECT_THAT(NewSyncDbs({}, options), FailsWith("AttachmentTargetProvider is required"));
}

TEST_F(RegistryTest, LoadsWhatIsToBeSyncedAndOpensTheRestOnDemand) {
  AddAll({"ABStand", "ABGeom", "CDStand"});
  dbs_.Restart([](auto& options) { options.ShouldSync = std::make_shared<AllBut>("CDStand"); });
  EXPECT_THAT(dbs_->CollectionNames(), ElementsAre("ABGeom", "ABStand"));
  // CDStand was left closed at the start because ShouldSync declines it. Asking for its layer info
  // opens the file, and from here on it counts in the lists below.
  EXPECT_OK(dbs_->GetLayerInfo("CDStand"));
  // ABStand ends with both suffixes and is listed twice, CDStand only with the first, and ABGeom
  // with neither.
  EXPECT_THAT(dbs_->CollectionNames({"Stand", "BStand"}),
              ElementsAre("ABStand", "ABStand", "CDStand"));
  EXPECT_THAT(dbs_->CompanyPrefixes(), ElementsAre("AB", "CD"));
  EXPECT_EQ(dbs_->Collections("en", nullptr).collections_size(), 3);
  EXPECT_EQ(dbs_->DatabaseForCollection("ABGeom").value()->GetRowCountForCollection(""), 0);

  // That there is no database is a successful answer holding null here, whereas GetSyncDb turns
  // the same case into an error.
  EXPECT_EQ(dbs_->GetSyncDbMaybe("None"), nullptr);
  const auto missing = dbs_->GetSyncDb("None");
  ASSERT_THAT(missing, FailsWith("db for 'None' not found"));
  EXPECT_TRUE(missing.error().As<EmptyResult>());
  EXPECT_THAT(dbs_->GetSyncDb(""), FailsWith("collection name not provided"));
}

TEST_F(RegistryTest, RefusesANameThatLeavesTheFolder) {
  // A real file just outside the folder, so that the last check would notice a removal that had
  // followed the name out.
  const std::string outside = dbs_->GetWorkingDir() + "/../x.sync.db";
  ASSERT_OK(file::WriteFile(outside, ""));
  for (const std::string name : {"../x", "..\\x"}) {
    EXPECT_THAT(dbs_->GetSyncDbMaybe(name), FailsWith("invalid collection name"));
    EXPECT_THAT(dbs_->AddSyncDatabase({}, {name}), FailsWith("invalid collection name"));
    EXPECT_THAT(dbs_->RemoveSyncDatabase(name), FailsWith("invalid collection name"));
  }
  EXPECT_TRUE(file::FileExists(outside));
}

TEST_F(RegistryTest, SimultaneousAdditionsShareOneDatabaseAndKeepEveryFilter) {
  Define("A");
  std::vector<SyncClientDatabasePtr> clients(10);
  for (size_t i = 0; i < clients.size(); ++i) server_.Put("A", Sprint(i), {{"note", Sprint(i)}});
  // Holds back the first request, which gives the other threads time to arrive while the creation
  // is still under way.
  http().Inject(Fault::Stall().Once());
  task::Group additions;
  for (size_t i = 0; i < clients.size(); ++i) {
    // Each thread writes a slot of its own, so the vector needs no lock; it is read only after
    // Wait().
    additions.Spawn([&, i] { clients[i] = dbs_.Add("A", NoteIs(Sprint(i))); });
  }
  http().AwaitStalled();
  http().ReleaseStalled();
  additions.Wait();
  EXPECT_THAT(clients, testing::Each(clients[0]));
  // Each of the ten filters lets through one row, so a filter lost in the sharing would show as a
  // missing row.
  EXPECT_THAT(dbs_.Column("A", "note"), SizeIs(10));
}

TEST_F(RegistryTest, AddingAgainAppliesTheSwitchesAndCanSkipTheFetch) {
  Define("A");
  server_.Put("A", "2", {{"note", "b"}});
  const auto client = dbs_.Add("A", NoteIs("a"));
  // Drops the exchanges of the first addition, so that the next check sees those of the second
  // alone.
  TakeExchanges();
  ASSERT_OK(dbs_->AddSyncDatabase(
      {}, {.Collection = "A", .Filter = NoteIs("b"), .DisablePush = true, .SkipFilterSync = true}));
  EXPECT_THAT(TakeExchanges(), IsEmpty());
  // `client` came from the first addition, so the switch reaches a database that has already been
  // handed out.
  EXPECT_TRUE(client->IsPushPullDisabled()->push);
  // The new filter joins the old one as an alternative: "a" and "b" make two.
  EXPECT_EQ(client->GetSyncFilter()->attributequeryfilter_size(), 2);
}

// A filter may test for the user's e-mail address, as the planner's orders collection does: the
// lines that describe it keep the key and leave the value out.
TEST_F(RegistryTest, TheLogShowsAFilterWithoutItsValues) {
  Define("A");
  const fixture::LogCapture log;
  dbs_.Add("A", NoteIs("kari@skog.no"));
  ASSERT_OK(dbs_->AddSyncDatabase(
      {}, {.Collection = "A", .Filter = NoteIs("ola@skog.no"), .SkipFilterSync = true}));
  // The creation and the later addition of a filter write different lines, and both must show the
  // key with an empty value. The two values share an ending, so the last check covers both over
  // the whole log.
  EXPECT_THAT(log.Text(), HasSubstr("db A with filter AttributeQueryFilter { Key: \"note\" "
                                    "stringVal: \"\" }"));
  EXPECT_THAT(log.Text(), HasSubstr("Adding new filter Key: \"note\" stringVal: \"\" for"));
  EXPECT_THAT(log.Text(), HasSubstr("filter: {AttributeQueryFilter { Key: \"note\" stringVal: "
                                    "\"\" }}, batch size"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("@skog.no")));
}

TEST_F(RegistryTest, ALookupLeavesADatabaseAloneDuringItsFirstSync) {
  Define("A");
  for (const char* id : {"1", "2", "3"}) server_.Put("A", id);
  // Before the first page the file looks unusable, and after it complete.
  server_.OnExchange([&](const auto&, auto&) {
    // Runs inside the exchange. The file is already there, so the null shows that the lookup holds
    // back, not that it found nothing.
    EXPECT_EQ(dbs_->GetSyncDbMaybe("A"), nullptr);
    EXPECT_TRUE(file::FileExists(PathOf("A")));
  });
  // All three rows can be read at the first notice, so listeners are not told until the last page
  // is in.
  listener_->Once("updated A", [&] { EXPECT_THAT(dbs_.Column("A", "note"), SizeIs(3)); });
  // Three rows in batches of two come as pages of 2 and 1, and the listener hears of two updates.
  ASSERT_OK_AND_ASSIGN(auto added, dbs_->AddSyncDatabase({}, {.Collection = "A", .BatchSize = 2}));
  EXPECT_EQ(added.summary.ReceivedUpdates, 3);
  EXPECT_THAT(listener_->Take(), ElementsAre("updated A", "updated A"));
}

TEST_F(RegistryTest, AFailedCreationCanBeTriedAgain) {
  Define("A");
  // The fault strikes once, so the second attempt meets a working server. It must not be hindered
  // by anything that the first left behind.
  http().Inject(Fault::WithStatus(503).Once());
  EXPECT_FALSE(dbs_->AddSyncDatabase({}, {"A"}));
  EXPECT_EQ(dbs_->GetSyncDbMaybe("A"), nullptr);
  EXPECT_OK(dbs_->AddSyncDatabase({}, {"A"}));
}

TEST_F(RegistryTest, ACorruptFileIsSetAsideUploadedAndPulledAgain) {
  struct Hook : UploadFailedSyncDatabases {
    void UploadFailedSyncDatabase(const Error& cause, const std::string& path) override {
      seen = cause.text() + " " + path;
      // Set last, so that `seen` is complete when the waiting test reads it from its own thread.
      called.Set();
    }
    std::string seen;
    task::Event called;
  };
  const auto hook = std::make_shared<Hook>();
  AddAll({"A"});
  server_.Put("A", "1");
  dbs_->Sync({});
  dbs_->Shutdown();
  Damage(PathOf("A"));

  dbs_.Restart();
  EXPECT_EQ(dbs_->GetSyncDbMaybe("A"), nullptr);
  EXPECT_TRUE(file::FileExists(PathOf("A") + ".corrupted"));
  dbs_.Add("A");
  EXPECT_THAT(dbs_.Column("A", "note"), ElementsAre(Key("1")));

  // Installed after the file was set aside, as by an app that is still starting.
  SetUploadFailedSyncDatabasesHook(hook);
  // The upload waits by the test's clock, so time must pass before it finds the hook that was just
  // installed.
  clock_.Advance(5s);
  hook->called.Wait();
  // The hook is set by a free function and not on `dbs_`, so it would otherwise outlast this test.
  SetUploadFailedSyncDatabasesHook(nullptr);
  EXPECT_EQ(hook->seen, "database disk image is malformed " + PathOf("A") + ".corrupted");
}

TEST_F(RegistryTest, DamageFoundLaterInTheOpeningSetsTheFileAsideToo) {
  AddAll({"A"});
  dbs_->Shutdown();
  // The schema page stays whole, so the file still passes for a database until the table itself is
  // read.
  Damage(PathOf("A"), "geometry");
  dbs_.Restart();
  EXPECT_EQ(dbs_->GetSyncDbMaybe("A"), nullptr);
  EXPECT_TRUE(file::FileExists(PathOf("A") + ".corrupted"));
}

// SQLite calls a file whose header is damaged "not a database": one such file must not keep the
// collection, and with it the start of the app, from working.
TEST_F(RegistryTest, AFileWithADamagedHeaderIsSetAsideAndPulledAgain) {
  AddAll({"A"});
  server_.Put("A", "1");
  dbs_->Sync({});
  dbs_->Shutdown();
  std::string bytes = file::ReadFile(PathOf("A")).value();
  // The reverse of Damage(): only the 100 bytes of the header are lost, and the pages after it
  // stay as they were.
  bytes.replace(0, 100, 100, '\0');
  ASSERT_OK(file::WriteFile(PathOf("A"), bytes));

  dbs_.Restart();
  EXPECT_EQ(dbs_->GetSyncDbMaybe("A"), nullptr);
  ASSERT_OK(dbs_->AddSyncDatabase({}, {"A"}));
  EXPECT_THAT(dbs_.Column("A", "note"), ElementsAre(Key("1")));
  // The file set aside still has the very bytes that were found, so nothing was repaired or
  // rewritten on the way.
  EXPECT_EQ(file::ReadFile(PathOf("A") + ".corrupted").value_or(""), bytes);
}

TEST_F(RegistryTest, StartsFromAnInitialDumpAndPullsOnlyWhatCameAfter) {
  standin::CloudStorage storage;
  const ScopedSettings settings([&](Settings& s) { storage.Configure(s); });
  Define("A");
  server_.Put("A", "old");
  {
    const fixture::Registry maker(server_, [](auto& options) { options.ClientId = "maker"; });
    maker.Add("A");
    // Closes the database before its file is read, so that the dump is not copied while it is in
    // use.
    maker->Shutdown();
    storage.Put("dumps", "a.db", file::ReadFile(*maker->DbPathForCol("A")).value());
  }
  server_.Put("A", "new");

  ASSERT_OK(dbs_->AddSyncDatabase({}, {.Collection = "A", .InitialDump = {{"dumps", "a.db"}}}));
  // "new" reached the server after the dump was made. The addition takes the dump's rows as they
  // are, and the next pass fetches the rest.
  EXPECT_THAT(dbs_.Column("A", "note"), ElementsAre(Key("old")));
  EXPECT_THAT(dbs_->Sync({}).Summaries["A"].Updates, ElementsAre("new"));
  // The dump was made under the id "maker", but the exchange must carry this registry's own id.
  EXPECT_EQ(server_.Inputs().back().clientid(), "c1");
}

TEST_F(RegistryTest, CleanUpSparesWhatIsUnpushedOrCannotBeChecked) {
  const companies::Company& company = companies::Tarnvald();
  const std::string clean = company.prefix() + "Clean";
  const std::string edited = company.prefix() + "Edited";
  const std::string unreadable = company.prefix() + "Unreadable";
  AddAll({clean, edited, unreadable, "zzOther"});
  dbs_.Save(edited, "1");
  EXPECT_EQ(dbs_->PendingLocalChangeCollections(), TextList{edited});
  // Closing the database behind the registry's back makes the question about unpushed changes
  // fail. One such database turns the whole list into an error, while the clean-up below reports
  // it by name and goes on.
  ASSERT_OK(dbs_->GetSyncDb(unreadable).value()->db().Close());
  EXPECT_FALSE(dbs_->PendingLocalChangeCollections());

  EXPECT_THAT(dbs_->CleanupOrgSyncDatabases("unknown").Deleted, IsEmpty());
  const OrgSyncCleanupResult result = dbs_->CleanupOrgSyncDatabases(company.orgnum());
  EXPECT_THAT(result.Deleted, ElementsAre(clean));
  EXPECT_THAT(result.Pending, ElementsAre(edited));
  EXPECT_THAT(result.Failed, ElementsAre(Key(unreadable)));
  EXPECT_FALSE(file::FileExists(PathOf(clean)));
  EXPECT_TRUE(file::FileExists(PathOf(unreadable)));

  // Pushes the edit, after which nothing holds the collection back and the next clean-up deletes
  // it. The unreadable database does not stop this.
  dbs_->Sync({});
  EXPECT_THAT(server_.Rows(edited), SizeIs(1));
  EXPECT_THAT(dbs_->CleanupOrgSyncDatabases(company.orgnum()).Deleted, ElementsAre(edited));
  // The file is already gone, which a removal accepts.
  EXPECT_OK(dbs_->RemoveSyncDatabase(edited));
}

TEST_F(RegistryTest, ASaveThatRacesTheCleanUpIsKeptOrRefused) {
  const companies::Company& company = companies::Tarnvald();
  const std::string name = company.prefix() + "Stand";
  Define(name);
  // Repeated because the order of the two threads differs from run to run.
  for (int round = 0; round < 10; ++round) {
    const auto client = dbs_.Add(name);
    // Prepared before the thread starts, so that the save alone races the clean-up.
    const auto values = fixture::ValuesOf(*client->db().CachedCollection(), {{"_globalId", "1"}});
    bool saved = false;
    task::Group saver;
    saver.Spawn([&] {
      saved = client->db().InsertOrUpdateGeometry({}, "1", values, nullptr, "c1").has_value();
    });
    const OrgSyncCleanupResult result = dbs_->CleanupOrgSyncDatabases(company.orgnum());
    saver.Wait();
    // Either the save came first and the clean-up kept the database, or the database was gone and
    // the save was refused. A save that succeeds in a database that is then deleted would break
    // the equality.
    EXPECT_EQ(result.HasPendingOrFailed(), saved);
    // Deletes even an unpushed row, so that the next round starts with a new database.
    ASSERT_OK(dbs_->RemoveSyncDatabase(name));
  }
}

TEST_F(RegistryTest, AfterShutdownNothingIsOpenedOrStarted) {
  AddAll({"A", "B"});
  dbs_.Restart([](auto& options) { options.ShouldSync = std::make_shared<AllBut>("B"); });
  EXPECT_OK(dbs_->ShutdownWithError());
  EXPECT_OK(dbs_->ShutdownWithError());
  // A was open at the shutdown and is still handed out, but its database answers that it is
  // closed. B was never opened, so the lookup itself fails.
  EXPECT_THAT(dbs_->GetSyncDb("A").value()->db().GetGeometryCount(), FailsWith("is closed"));
  EXPECT_THAT(dbs_->GetSyncDb("B"), FailsWith("is closed"));
  EXPECT_THAT(dbs_->AddSyncDatabase({}, {"C"}), FailsWith("is closed"));
  dbs_->SyncInBackground();
  EXPECT_THAT(log_.Text(), HasSubstr("Not starting background sync"));
}

TEST_F(RegistryTest, NukeEndsStalledWorkAndLeavesNoFile) {
  AddAll({"A"});
  Define("B");
  http().Inject(Fault::Stall());
  task::Group work;
  work.Spawn([&] { EXPECT_TRUE(dbs_->Sync({}).HasErrors()); });
  work.Spawn([&] { EXPECT_FALSE(dbs_->AddSyncDatabase({}, {"B"})); });
  // One stalled request belongs to the pass over A and the other to the creation of B. Both calls
  // must end with an error when the registry is nuked, and the half-made file of B must go too.
  http().AwaitStalled(2);
  EXPECT_OK(dbs_->NukeWithError());
  EXPECT_THAT(file::ListDir(dbs_->GetWorkingDir()).value(), IsEmpty());
}

TEST_F(RegistryTest, ShutsDownCleanlyUnderLoadAndKeepsEverySave) {
  const TextList names = {"A", "B", "C", "D"};
  AddAll(names);
  Define("Churn");
  // The loop's waits end at once, so its passes run one after another throughout the test.
  clock_.SkipSleeps();
  dbs_.Restart([](auto& options) { options.SyncInterval = 3s; });

  std::vector<size_t> saves(names.size());
  task::Group load;
  for (size_t i = 0; i < names.size(); ++i) {
    load.Spawn([&, i, client = dbs_->GetSyncDb(names[i]).value()] {
      const model::CollectionPtr col = client->db().GetTheCollection().value_or(nullptr);
      // The count goes up only after a save has been accepted, since a refused one returns first.
      // It also serves as the row's id, so five saves make the five rows "0" to "4". Shutdown ends
      // the loop by refusing a save.
      for (; col; ++saves[i]) {
        const std::string id = Sprint(saves[i]);
        const pb::PBValues values = fixture::ValuesOf(*col, {{"_globalId", id}});
        if (!client->db().InsertOrUpdateGeometry({}, id, values, nullptr, "c1")) return;
        dbs_->SyncInBackground({.parallel = true});
        dbs_->SyncCollections({}, {}, {names[i]});
      }
    });
  }
  load.Spawn([&] {
    while (dbs_->AddSyncDatabase({}, {"Churn"})) EXPECT_OK(dbs_->RemoveSyncDatabase("Churn"));
  });
  // Lets enough traffic build up for the shutdown to fall in the middle of it.
  http().AwaitRequests(80);
  EXPECT_OK(dbs_->ShutdownWithError());
  load.Wait();

  dbs_.Restart([](auto& options) { options.SyncInterval = {}; });
  EXPECT_OK(dbs_->Sync({}).Error());
  // Rows that had not been pushed at the shutdown were still in the files, and the pass above sent
  // them. So the server has as many rows as there were accepted saves.
  for (size_t i = 0; i < names.size(); ++i) EXPECT_THAT(server_.Rows(names[i]), SizeIs(saves[i]));
}

}  // namespace
}  // namespace ovra::syncdbs
