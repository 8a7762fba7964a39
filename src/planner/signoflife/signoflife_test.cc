#include "planner/signoflife/signoflife.h"

#include <gmock/gmock.h>

#include "base/cache/values.h"
#include "base/file/file.h"
#include "base/file/path.h"
#include "planner/sensitivespecies/sensitivespecies.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/planner/planner.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::planner {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char kSessions[] = "UMSession";
constexpr char kFailed[] = "UMStand.sync.db.corrupted";
const std::string kContent("SQLite format 3\0damaged\xff pages", 31);

class SignOfLifeTest : public ::testing::Test {
 protected:
  SignOfLifeTest() {
    app_.app().servers().PublishLayer(kSessions);
    app_.app().servers().storage();
  }

  std::string WorkingPath(std::string_view name) const {
    return file::JoinPath(app_.state()->workingDir, name);
  }
  // The session collection's exchanges with the sync server: one for each push.
  std::vector<pb::PBSyncInput> Pushed() {
    std::vector<pb::PBSyncInput> pushed;
    for (const pb::PBSyncInput& input : app_.sync().Inputs()) {
      if (input.collection() == kSessions) pushed.push_back(input);
    }
    return pushed;
  }
  std::string Sent(std::string_view name) {
    const auto rows = app_.sync().Rows(kSessions);
    if (rows.empty()) return "no row";
    return app_.sync().Attribute(kSessions, rows.begin()->first, name).AsText();
  }
  std::string Bucket() const {
    return app_.state()->release.UseProdSyncServer() ? "session" : "session-test";
  }

  fixture::PlannerApp app_;
};

TEST_F(SignOfLifeTest, ASessionIsPushedWithTheLoginsTheStateHas) {
  SetDeviceModel("Lenovo T14");
  ASSERT_OK(cache::BytesToCache(*app_.state()->cacheServer, kSensitiveArterUserKey, "artsbruker"));
  CreateAndUploadSessionFeature(app_.env(), app_.state(), "h-7");
  const auto rows = app_.sync().Rows(kSessions);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Sent("_headId"), "h-7");
  EXPECT_EQ(Sent("_orgNum"), app_.state()->orgNum);
  EXPECT_EQ(Sent("_createdBy"), app_.state()->clientId);
  EXPECT_EQ(Sent("_deviceModel"), "Lenovo T14");
  EXPECT_THAT(Sent("_release"), HasSubstr("App "));
  EXPECT_THAT(Sent("_release"), HasSubstr(", sdEnv " + app_.state()->release.SdEnv));
  EXPECT_EQ(Sent("_orderId"), "");
  EXPECT_EQ(Sent("_sensitiveArterLogin"), "artsbruker");
  EXPECT_EQ(Sent("_sdLogin"), "");               // No trade-system client.
  EXPECT_EQ(Sent("_oqLogin"), fixture::kOwner);  // The cached user record's.
  // The field app's built-in row: nothing is pulled into the session database.
  EXPECT_TRUE(app_.app().dbs().GetSyncDb(kSessions).value()->IsPushPullDisabled()->pull);

  // Without an authentication object the record is still pushed, without the user's login.
  app_.Update([](PlannerState& state) { state.Auth = nullptr; });
  CreateAndUploadSessionFeature(app_.env(), app_.state(), "h-8");
  const auto sent = app_.sync().Rows(kSessions);
  std::vector<std::string> logins;
  for (const auto& [id, row] : sent) {
    if (app_.sync().Attribute(kSessions, id, "_headId").AsText() == "h-8")
      logins.push_back(app_.sync().Attribute(kSessions, id, "_oqLogin").AsText());
  }
  EXPECT_EQ(logins, std::vector<std::string>{""});
}

TEST_F(SignOfLifeTest, AnOrganisationWithoutPrefixPushesNothing) {
  app_.Update([](PlannerState& state) { state.orgNum = "000000000"; });
  CreateAndUploadSessionFeature(app_.env(), app_.state(), "h-7");
  EXPECT_THAT(Pushed(), IsEmpty());
}

TEST_F(SignOfLifeTest, AFailedDatabaseIsPushedBareThenWithTheExactFile) {
  ASSERT_OK(file::WriteFile(WorkingPath(kFailed), kContent));
  UploadFailedSyncDatabase(app_.env(), app_.state(), Errorf("database disk image is malformed"),
                           WorkingPath(kFailed));

  // Pushed bare first, then again once the file is attached: one feature, sent once.
  const std::vector<pb::PBSyncInput> pushed = Pushed();
  ASSERT_EQ(pushed.size(), 2u);
  EXPECT_EQ(pushed[0].features_size() + pushed[1].features_size(), 1);
  ASSERT_EQ(app_.sync().Rows(kSessions).size(), 1u);
  const std::string id = app_.sync().Rows(kSessions).begin()->first;
  EXPECT_EQ(Sent("_investigationMessage"),
            std::string("sync database ") + kFailed +
                " failed with err: database disk image is malformed");
  EXPECT_EQ(Sent("_headId"), "");
  EXPECT_EQ(app_.app().servers().storage().Data(Bucket(), id + "/" + kFailed), kContent);
  // A copy stays in the session collection's own database.
  EXPECT_TRUE(file::FileExists(WorkingPath(kSessions + std::string(".sync.db"))));
}

TEST_F(SignOfLifeTest, OnlyASetAsideCollectionFileOfTheWorkingFolderIsRead) {
  const fixture::TempDir elsewhere;
  ASSERT_OK(file::WriteFile(file::JoinPath(elsewhere.path(), kFailed), kContent));
  ASSERT_OK(file::WriteFile(WorkingPath("cache.db"), "tokens"));
  ASSERT_OK(file::WriteFile(WorkingPath("UMStand.sync.db"), kContent));
  const std::string paths[] = {
      file::JoinPath(elsewhere.path(), kFailed),          // another folder
      WorkingPath("cache.db"),                            // the key/value store
      WorkingPath("UMStand.sync.db"),                     // not set aside
      WorkingPath("sub/../") + kFailed + "/../cache.db",  // climbing out
      WorkingPath(".sync.db.corrupted"),                  // no collection
  };
  for (const std::string& path : paths) {
    UploadFailedSyncDatabase(app_.env(), app_.state(), Errorf("malformed"), path);
    EXPECT_THAT(Pushed(), IsEmpty()) << path;
  }
  // One gone meanwhile cannot be opened: one error line, and nothing sent.
  const fixture::LogCapture log;
  UploadFailedSyncDatabase(app_.env(), app_.state(), Errorf("malformed"),
                           WorkingPath("UMJob.sync.db.corrupted"));
  EXPECT_THAT(log.Lines(),
              Contains(StartsWith("ERROR UploadFailedSyncDatabase Failed to open file: ")));
  EXPECT_THAT(Pushed(), IsEmpty());
  EXPECT_THAT(app_.app().servers().storage().Names(Bucket()), IsEmpty());
}

TEST_F(SignOfLifeTest, TheHookTakesTheStateWhenCalledAndOutlivesNoPlanner) {
  ASSERT_OK(file::WriteFile(WorkingPath(kFailed), kContent));
  auto owner = std::make_shared<int>(0);
  std::shared_ptr<PlannerEnv> held(owner, &app_.env());
  FailedDatabaseUpload hook{std::weak_ptr<PlannerEnv>(held)};
  SetDeviceModel("after the hook was made");
  hook.UploadFailedSyncDatabase(Errorf("malformed"), WorkingPath(kFailed));
  EXPECT_EQ(Pushed().size(), 2u);
  EXPECT_EQ(Sent("_deviceModel"), "after the hook was made");

  owner.reset();
  held.reset();
  hook.UploadFailedSyncDatabase(Errorf("malformed"), WorkingPath(kFailed));
  EXPECT_EQ(Pushed().size(), 2u);
}

TEST_F(SignOfLifeTest, TheStandDatabaseIsDeletedOnlyForTheFirstStandCollection) {
  EXPECT_EQ(ReloadStandDatabase(app_.env(), app_.state()), "Fant ikke bestandsdatabasen");
  app_.Update([](PlannerState& state) {
    auto config = std::make_shared<pb::Config>(*state.orgConfig);
    for (const char* name : {"UMStand", "UMStand2"}) {
      pb::ConfigSyncCollection& entry = *config->mutable_sync()->add_collections();
      entry.set_name(name);
      entry.set_appfeature("Stand");
    }
    state.orgConfig = std::move(config);
  });
  app_.Open("UMStand");
  app_.Open("UMStand2");
  EXPECT_EQ(ReloadStandDatabase(app_.env(), app_.state()), "OK! Start appen på nytt");
  EXPECT_FALSE(file::FileExists(WorkingPath("UMStand.sync.db")));
  EXPECT_TRUE(file::FileExists(WorkingPath("UMStand2.sync.db")));
}

TEST_F(SignOfLifeTest, TheStandDatabaseWithUnsentChangesIsKept) {
  app_.Update([](PlannerState& state) {
    auto config = std::make_shared<pb::Config>(*state.orgConfig);
    pb::ConfigSyncCollection& entry = *config->mutable_sync()->add_collections();
    entry.set_name("UMStand");
    entry.set_appfeature("Stand");
    state.orgConfig = std::move(config);
  });
  // A stand the user edited that has not reached the server yet.
  app_.app().servers().PublishLayer("UMStand");
  const auto stands = app_.Open("UMStand");
  ASSERT_OK(stands->db().InsertOrUpdateGeometry(Context(), "stand-1", app_.Values("UMStand", {}),
                                                nullptr, app_.state()->clientId));
  ASSERT_TRUE(stands->HasUnsentWork().value());
  EXPECT_EQ(ReloadStandDatabase(app_.env(), app_.state()),
            "Bestandsdatabasen har endringer som ikke er sendt ennå. Synkroniser og prøv igjen");
  EXPECT_TRUE(file::FileExists(WorkingPath("UMStand.sync.db")));
  EXPECT_TRUE(app_.Feature("UMStand", "stand-1").has_value());

  // Once the edit has reached the server, the database goes.
  ASSERT_OK(stands->TriggerSync({}));
  ASSERT_FALSE(stands->HasUnsentWork().value());
  EXPECT_EQ(ReloadStandDatabase(app_.env(), app_.state()), "OK! Start appen på nytt");
  EXPECT_FALSE(file::FileExists(WorkingPath("UMStand.sync.db")));
}

TEST_F(SignOfLifeTest, ATestEnvironmentDumpsToTheTestBucketAndKeepsTheMapCache) {
  ASSERT_OK(file::WriteFile(WorkingPath("cache.db"), "tiles and tokens"));
  // The user's offline areas: tiles in the map cache.
  ASSERT_OK(cache::BytesToCache(*app_.state()->cacheServer, "/tiles/1/2/3", "tile", "mapcache"));
  app_.Open("UMStand");
  app_.Update([](PlannerState& state) { state.release.SdEnv = "tst."; });
  const StringResult dumped = DumpSyncDbs(app_.env(), app_.state());
  ASSERT_EQ(dumped.Failure, "");
  EXPECT_THAT(dumped.Success, Not(IsEmpty()));
  EXPECT_EQ(file::ReadFile(WorkingPath("cache.db")).value(), "tiles and tokens");
  EXPECT_EQ(cache::BytesFromCache(*app_.state()->cacheServer, "/tiles/1/2/3", "mapcache").value(),
            "tile");
  EXPECT_THAT(app_.app().servers().storage().Names("oqsession-test"), Not(IsEmpty()));
  EXPECT_THAT(app_.app().servers().storage().Names("oqsession"), IsEmpty());

  app_.app().servers().storage().server().SetDown(true);
  EXPECT_THAT(DumpSyncDbs(app_.env(), app_.state()).Failure, Not(IsEmpty()));
}

TEST(SignOfLifeEmptyStateTest, SendsNothingAndFailsClearly) {
  PlannerEnv env(nullptr);
  const auto empty = std::make_shared<PlannerState>();
  const fixture::LogCapture log;
  CreateAndUploadSessionFeature(env, empty, "h-1");
  UploadFailedSyncDatabase(env, empty, Errorf("malformed"), kFailed);
  EXPECT_THAT(log.Text(), AllOf(HasSubstr("Unable to create session for ''"),
                                HasSubstr("UploadFailedSyncDatabase refuses")));
  EXPECT_EQ(DumpSyncDbs(env, empty).Failure, "no sync databases");
  EXPECT_EQ(ReloadStandDatabase(env, empty), "Fant ikke bestandsdatabasen");
}

}  // namespace
}  // namespace ovra::planner
