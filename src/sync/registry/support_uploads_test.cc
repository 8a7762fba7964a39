#include "sync/registry/support_uploads.h"

#include "base/archive/zip.h"
#include "base/file/file.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "sync/registry/registry_test.h"
#include "testing/cloudstorage/cloud_storage.h"

namespace ovra::syncdbs {
namespace {

using standin::CloudStorage;

class SupportUploadsTest : public RegistryTest {
 protected:
  // The last second of January: one second more changes the month, the day and the time in an
  // archive's name.
  SupportUploadsTest() {
    clock_.Set(*oqtime::Parse(oqtime::kDateTime, "2026-01-31 23:59:59", oqtime::DeviceLocation()));
  }

  // Answers the full path, which the calls for selected files take.
  std::string Write(const std::string& name) {
    const std::string path = dbs_->GetWorkingDir() + "/" + name;
    EXPECT_OK(file::WriteFile(path, "content"));
    return path;
  }

  CloudStorage storage_;
  // Declared after storage_, which it uses while being built.
  const ScopedSettings settings_{[this](Settings& s) { storage_.Configure(s); }};
};

TEST_F(SupportUploadsTest, TheFolderGoesWithoutItsSecrets) {
  // The collection's name contains "credential", so its database is packed only because ".sync.db"
  // is tested first.
  AddAll({"ABCredentials"});
  ASSERT_OK(file::MakeDirs(dbs_->GetWorkingDir() + "/test"));
  for (const char* name :
       {"cache.db", "cache.db-journal", "test/cache.db-wal", "secrets.key", "Credentials.json",
        "tls.pem", "upload_queue_3.u-1.pending", "test/app.log"}) {
    Write(name);
  }
  // No listed name or extension matches "account.json", so only the configured path can keep it
  // out.
  const std::string account = dbs_->GetWorkingDir() + "/account.json";
  ASSERT_OK(file::CopyFile(GetSettings().Storage.CredentialsFile.value(), account));
  // Set after the copy, which still needs the setting's earlier value.
  const ScopedSettings moved([&](Settings& s) { s.Storage.CredentialsFile = account; });

  const std::string object = "2026-01/P-c1-20260131-235959.zip";
  ASSERT_EQ(dbs_->Uploads().UploadSyncDbsToBucket("P", true), "gs://oqsession/" + object);
  ASSERT_OK_AND_ASSIGN(const auto entries, archive::ReadZip(*storage_.Data("oqsession", object)));
  TextList names;
  for (const auto& [name, content] : entries) names.push_back(name);
  // Entries are named relative to the working folder, and a subfolder is packed without its own
  // secrets.
  EXPECT_THAT(names, ElementsAre("ABCredentials.sync.db", "test/app.log"));
}

TEST_F(SupportUploadsTest, SelectedFilesGoOneUploadAtATime) {
  SupportUploads& uploads = dbs_->Uploads();
  const TextList paths = {Write("app.log")};
  // The failed call must give back its permit, or the upload below would never get its turn.
  EXPECT_FALSE(uploads.UploadSelectedFilesToBucket("P", false, TextList{"/none"}));

  // Holds the first upload at the server, and with it the only permit.
  storage_.server().Inject(Fault::Stall().On(CloudStorage::kUpload).Once());
  task::Group others;
  others.Spawn([&] { EXPECT_OK(uploads.UploadSelectedFilesToBucket("P", false, paths)); });
  // Without this wait the impatient call could take the permit first.
  storage_.server().AwaitStalled();

  const CancelContext impatient = Context().WithTimeout(1s, clock_);
  // Advanced from another thread, because the call below blocks this one until its deadline. The
  // deadline was set from the clock before this, so it passes whichever thread runs first.
  others.Spawn([&] { clock_.Advance(1s); });
  EXPECT_THAT(uploads.UploadSelectedFilesToBucketWithoutClientID(impatient, "Q", false, paths),
              FailsWith("deadline exceeded"));
  // Still only the stalled request: the call that timed out sent nothing, and neither did the one
  // with the missing file.
  EXPECT_EQ(storage_.server().RequestCount(CloudStorage::kUpload), 1);
  storage_.server().ReleaseStalled();
  others.Wait();

  EXPECT_OK(uploads.UploadSelectedFilesToBucketWithoutClientID({}, "Q", false, paths));
  // The first name was made before the clock moved. The second comes one second after 2026-01-31
  // 23:59:59, and so belongs to February.
  EXPECT_THAT(storage_.Names("oqsession-test"),
              ElementsAre("2026-01/P-c1-20260131-235959.zip",
                          testing::MatchesRegex("2026-02/Q-20260201-000000-[-0-9a-f]{36}.zip")));
}

// A client id begins with the user's phone number. Support finds an archive by the whole id, so it
// is stored under it, but the log shows it as the other lines show a client id.
TEST_F(SupportUploadsTest, TheLogShowsAnArchivesClientIdWithoutThePhoneNumber) {
  // Built by hand because the fixture's client id, "c1", has no phone number in it.
  SupportUploads uploads(dbs_.options().SessionUploadTargetProvider, dbs_->GetWorkingDir(),
                         "4791234567_ab12_stg", clock_);
  const TextList paths = {Write("app.log")};
  EXPECT_EQ(uploads.UploadSyncDbsToBucket("P", true),
            "gs://oqsession/2026-01/P-4791234567_ab12_stg-20260131-235959.zip");
  EXPECT_OK(uploads.UploadSelectedFilesToBucket("Q", true, paths));
  // A failed upload writes a log line of its own, which must hide the number as well.
  storage_.server().Inject(Fault::Drop().On(CloudStorage::kUpload).Once());
  EXPECT_FALSE(uploads.UploadSelectedFilesToBucket("R", true, paths));

  // The dropped "R" archive isn't stored.
  EXPECT_THAT(storage_.Names("oqsession"),
              ElementsAre("2026-01/P-4791234567_ab12_stg-20260131-235959.zip",
                          "2026-01/Q-4791234567_ab12_stg-20260131-235959.zip"));
  // The last matcher covers the whole captured log, not just the lines matched before it.
  EXPECT_THAT(
      log_.Text(),
      AllOf(HasSubstr("to 2026-01/P-*_ab12_stg-20260131-235959.zip in bucket oqsession"),
            HasSubstr("to 2026-01/Q-*_ab12_stg-20260131-235959.zip in bucket oqsession"),
            HasSubstr("Unable to copy local file into bucket"), Not(HasSubstr("4791234567"))));
}

TEST_F(SupportUploadsTest, NeedsAWorkingFolder) {
  SupportUploads uploads(dbs_.options().SessionUploadTargetProvider, "", "c1", clock_);
  EXPECT_THAT(uploads.UploadSyncDbsToBucket("P", false), FailsWith("workingDir not set"));
  // Fails with an empty list of files too, so the folder is required whatever is asked for.
  EXPECT_THAT(uploads.UploadSelectedFilesToBucket("P", false, {}), FailsWith("workingDir not set"));
}

}  // namespace
}  // namespace ovra::syncdbs
