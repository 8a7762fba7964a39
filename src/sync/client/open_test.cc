/*
 * Tests how a device's database file is created, reopened and refused, against a server that the
 * test controls. A test puts rows on server_, adjusts device_.setup and then calls Create or
 * Reopen, and the file that one call leaves is what the next one finds. InFlight and Inject spoil
 * a server answer, which stops the first sync half-way and shows what becomes of a file without
 * its collection record.
 */
#include "base/file/file.h"
#include "base/sqlite/database.h"
#include "store/features/database.h"
#include "sync/client/client_test.h"
#include "sync/messages/filters.h"

namespace ovra::syncclient {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using OpenTest = ClientTest;

// Its bucket is a folder.
struct FolderDownloader : bucket::InitialDumpDownloader {
  Result<bool> DownloadObject(const Context&, std::string_view bucket, std::string_view object,
                              std::string_view local_path) override {
    // The bucket is a folder's path and the object a file in it, so the dump below is read from
    // the maker's folder as ABStand.sync.db.
    RETURN_IF_ERROR(file::CopyFile(Sprintf("%s/%s", bucket, object), local_path));
    return true;
  }
};

TEST_F(OpenTest, AnExistingFileIsConfirmedWithoutAnExchange) {
  Put("a", "x");
  device_.setup.ClientId = "";
  EXPECT_EQ(device_.Create().value().ReceivedUpdates, 1);
  EXPECT_EQ(device_->db().GetClientId().value().size(), 36);

  // The file has its record by now, so this Create calls no server, yet the new batch size is
  // stored: Reopen reads 7 back, and the server has still seen one input in all.
  device_.setup.BatchSize = 7;
  EXPECT_FALSE(device_.Create().value().ServerCallSucceeded);
  ASSERT_OK(device_.Reopen(""));
  EXPECT_EQ(device_->BatchSize, 7);
  EXPECT_EQ(device_->Collection, kStand);
  EXPECT_EQ(server_.Inputs().size(), 1);

  EXPECT_THAT(device_.Reopen("Other"), FailsWith(R"(db has "ABStand", expected "Other")"));
  device_.setup.Filter = syncmessages::FilterOf(syncmessages::StringFilter("job", "a"));
  EXPECT_THAT(device_.Create(), FailsWith("not equal setup filter"));
}

TEST_F(OpenTest, AFileThatNeverGotItsRecordIsTriedAgainOrRemoved) {
  ASSERT_OK(device_.Reopen());
  EXPECT_EQ(device_.client, nullptr);

  server_.server().Inject(standin::Fault::WithStatus(503).Once());
  EXPECT_THAT(device_.Create(), FailsWith("503"));
  // The server answers this time, but without the layer document no record can be stored. The file
  // therefore stays unusable after both failures, until Reopen below removes it and leaves the
  // folder empty.
  InFlight([](auto& output) { output.clear_infojson(); });
  EXPECT_THAT(device_.Create(), FailsWith("Collection ABStand nil without err after first sync"));

  const Status reopened = device_.Reopen();
  ASSERT_FALSE(reopened);
  EXPECT_TRUE(reopened.error().Is(ErrCollectionNotSet));
  EXPECT_TRUE(file::ListDir(device_.dir.path()).value().empty());
}

TEST_F(OpenTest, APullDisabledCollectionGetsOnlyItsLayerDocument) {
  Put("a", "x");
  device_.setup.DisablePull = true;
  // A single delete in the answer is enough to have the bootstrap refused, since a pull-disabled
  // collection may take no row changes.
  InFlight([](auto& output) { output.add_deletes("a"); });
  EXPECT_THAT(device_.Create(), FailsWith("Pull-disabled bootstrap unexpectedly returned data"));
  InFlight([](auto& output) { output.clear_infojson(); });
  EXPECT_THAT(device_.Create(), FailsWith("bootstrap returned no collection metadata"));

  EXPECT_EQ(device_.Create().value().Iterations, 1);
  EXPECT_TRUE(device_.Rows().empty());
  EXPECT_TRUE(device_->IsPushPullDisabled().value().pull);
}

TEST_F(OpenTest, WithoutAStoredBatchSizeItIsOne) {
  ASSERT_OK(device_.Create());
  ASSERT_OK(device_->db().InsertValueForKey("batchSize", ""));
  ASSERT_OK(device_.Reopen());
  EXPECT_EQ(device_->BatchSize, 1);
  EXPECT_THAT(log_.Text(), HasSubstr("defaulting to 1"));
}

TEST_F(OpenTest, StartsFromAnInitialDumpAndPullsOnlyTheRest) {
  Put("dumped", "x");
  Device maker(server_, "maker");
  ASSERT_OK(maker.Create());
  ASSERT_OK(maker->db().Close());
  // Added after the dump was made, so Create shows the dumped row alone and the next sync receives
  // just this one.
  Put("later", "x");

  device_.setup.InitialDump = {.Bucket = maker.dir.path(), .File = "ABStand.sync.db"};
  device_.setup.InitialDumpDownloader = std::make_shared<FolderDownloader>();
  ASSERT_OK(device_.Create());
  EXPECT_EQ(device_.Rows(), (Notes{{"dumped", "x"}}));
  EXPECT_EQ(device_->TriggerSync({}).value().String(), "ABStand received 1 updates");
  EXPECT_EQ(LastInput().clientid(), "c1");
}

TEST_F(OpenTest, StartsEmptyWhenTheDumpCannotBeHad) {
  Put("a", "x");
  // No downloader is set, so the dump is passed over and the row comes with an ordinary first
  // sync.
  device_.setup.InitialDump = {.Bucket = "b", .File = "f"};
  EXPECT_EQ(device_.Create().value().ReceivedUpdates, 1);
  EXPECT_THAT(log_.Text(), HasSubstr("no InitialDumpDownloader injected"));
}

TEST_F(OpenTest, AClientIdTheStoreRefusesIsLoggedWithoutThePhoneNumber) {
  // The file is made beforehand so that the trigger is in place when Create stores the client id.
  ASSERT_OK(store::NewOrOpenDatabase(device_.setup.DbPath, device_.clock).value()->Close());
  ASSERT_OK(sqlite::Database::Open(device_.setup.DbPath).value()->Write().ExecScript(R"(
      CREATE TRIGGER no_client_id BEFORE INSERT ON keyvalues WHEN NEW.key = 'clientId'
        BEGIN SELECT RAISE(ABORT, 'refused'); END;)"));
  // Ten digits and "_pc-7" make the 15 bytes that the log may mention; the digits themselves must
  // not appear.
  device_.setup.ClientId = "4791234567_pc-7";
  EXPECT_THAT(device_.Create(), FailsWith("refused"));
  EXPECT_THAT(log_.Text(), HasSubstr("Unable to persist client id *_pc-7"));
  EXPECT_THAT(log_.Text(), Not(HasSubstr("4791234567")));
  EXPECT_THAT(log_.Text(), HasSubstr("value of 15 bytes"));
}

}  // namespace
}  // namespace ovra::syncclient
