#include "base/oqtime/fake_clock.h"
#include "base/task/event.h"
#include "base/task/task.h"
#include "org/companies/registry.h"
#include "services/cloudstorage/providers.h"
#include "store/features/db_attachment.h"
#include "sync/attachments/synced.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/cloudstorage/cloud_storage.h"
#include "testing/collection/collection.h"
#include "testing/registry/registry.h"

namespace ovra::syncattachments {
namespace {

using standin::CloudStorage;
using standin::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr char kJobs[] = "ABJob";
constexpr char kBucket[] = "abjob";

// A failed listing becomes a one-item list holding the error text, so a mismatch prints the reason
// instead of ending the test on a missing value.
TextList Names(const Result<model::Attachments>& files) {
  return files ? model::Filenames(*files) : TextList{files.error().text()};
}

class AttachmentsTest : public ::testing::Test {
 protected:
  // The layer must be on the server before the collection is added. The configuration starts
  // without a file names field; the test that needs one sets it.
  AttachmentsTest() {
    server_.SetLayer(kJobs, fixture::LayerWith({{"files"}}));
    client_ = registry_.Add(kJobs);
    config_.set_name(kJobs);
    config_.set_attachmentsbucket(kBucket);
  }

  // Moves the clock a second first, so files made through this helper or the next never share a
  // stamp. Tests about equal stamps call the library directly instead.
  void Create(const char* global_id, const char* filename, const char* data = "data") {
    clock_.Advance(1s);
    ASSERT_OK(CreateAttachment(dbs_, kJobs, global_id, filename, data));
  }
  void CreateSynced(const char* global_id, const char* filename) {
    clock_.Advance(1s);
    ASSERT_OK(CreateAttachmentThenSync(dbs_, configs_, kJobs, global_id, filename, "data"));
  }

  // A collection of the organisation's own, which its clean-up weighs.
  std::string AddOrgCollection(const companies::Company& company) {
    // This renames the single configuration entry, so from here on configs_ knows the new
    // collection and no longer ABJob. The bucket stays the same.
    const std::string name = company.prefix() + "Job";
    server_.SetLayer(name, fixture::LayerWith({{"files"}}));
    registry_.Add(name);
    config_.set_name(name);
    return name;
  }

  // Deleted ones too.
  TextList Rows(const char* global_id) const {
    // Asks the database itself and includes deleted rows, which tells a row that is only marked as
    // deleted from one that is gone. ListAttachments hides both.
    return Names(client_->db().AttachmentsForGlobalID(global_id, "", store::IncludeDeleted::kYes));
  }
  // The object itself remains after a deletion. The "deleted" key in its metadata is what marks
  // it.
  bool IsFlagged(const char* object) const {
    return storage_.Metadata(kBucket, object).contains("deleted");
  }

  // The registry for one background task, whose end AwaitTask() waits for.
  SyncDbsPtr Lend() {
    // The pointer does not own the registry: its deleter only signals that the last copy has been
    // dropped, which happens when the background task is done with it. A test must wait for that
    // before it ends, or the task could outlive the registry.
    return {registry_.shared().get(), [this](SyncDbs*) { returned_.Set(); }};
  }
  void AwaitTask() { ASSERT_OK(returned_.Take({})); }

  const fixture::LogCapture log_;
  FakeClock clock_;
  CloudStorage storage_{clock_};
  // Placed after the storage, whose address it puts into the settings, and before the registry, so
  // that the settings are there when the registry's cloud service is built.
  const ScopedSettings settings_{[this](Settings& s) { storage_.Configure(s); }};
  standin::SyncServer server_;
  fixture::Registry registry_{
      server_, [this](syncdbs::SyncDbsOptions& options) {
        options.clock = &clock_;
        options.AttachmentTargetProvider =
            std::make_shared<cloudstorage::CloudStorageAttachmentTargetProvider>(
                std::make_shared<cloudstorage::Service>(clock_));
      }};
  const SyncDbs& dbs_ = *registry_;
  syncdbs::SyncClientDatabasePtr client_;
  // Must stay above config_, which refers to an entry inside it.
  ConfigSyncCollections configs_;
  pb::ConfigSyncCollection& config_ = *configs_.Add();
  task::Event returned_;
};

TEST_F(AttachmentsTest, CreatesListsReadsAndDeletesLocally) {
  Create("g", "photo.jpg");
  Create("g", "contract-1.pdf", "signed");
  // A file needs both a name and content; either one empty is refused and nothing is stored, as
  // the listing below shows.
  EXPECT_THAT(CreateAttachment(dbs_, kJobs, "g", "", "data"), FailsWith("missing data"));
  EXPECT_THAT(CreateAttachment(dbs_, kJobs, "g", "empty", ""), FailsWith("missing data"));

  // The files are listed in the order they were made, not by name.
  EXPECT_THAT(Names(ListSlimAttachments(dbs_, kJobs, "g")),
              ElementsAre("photo.jpg", "contract-1.pdf"));
  ASSERT_OK_AND_ASSIGN(const auto contracts, ListAttachments(dbs_, kJobs, "g", "contract-"));
  ASSERT_EQ(contracts.size(), 1U);
  EXPECT_EQ(contracts[0]->GetData(), "signed");
  EXPECT_EQ(GetAttachment(dbs_, kJobs, "g", "contract-1.pdf").value().data(), "signed");
  EXPECT_THAT(GetAttachment(dbs_, kJobs, "", "photo.jpg"), FailsWith("ukjent objekt"));
  // No name is none of the feature's files, and not the first of them.
  EXPECT_THAT(GetAttachment(dbs_, kJobs, "g", ""), FailsWith("vedlegget mangler"));

  ASSERT_OK(DeleteAttachment(dbs_, kJobs, "g", "photo.jpg"));
  EXPECT_THAT(GetAttachment(dbs_, kJobs, "g", "photo.jpg"), FailsWith("vedlegget mangler"));
  EXPECT_THAT(Names(ListAttachments(dbs_, kJobs, "g")), ElementsAre("contract-1.pdf"));
  // None of the calls above may contact the storage, so they work without a connection.
  EXPECT_EQ(storage_.server().RequestCount(), 0U);
}

TEST_F(AttachmentsTest, AnEmptyListIsSyncedAndReadAgain) {
  storage_.Put(kBucket, "g/map.png", "map");
  // Nothing is stored locally yet, so the empty answer triggers a sync and the list is read a
  // second time.
  EXPECT_THAT(Names(ListAttachmentsAndSyncIfMissing(dbs_, configs_, kJobs, "g")),
              ElementsAre("map.png"));
  // With the storage refusing requests, a list that already has an entry is answered from the
  // database alone. The "contract-" list below is empty, so it needs the sync and reports its
  // failure.
  storage_.server().Inject(Fault::WithStatus(403));
  EXPECT_THAT(Names(ListSlimAttachmentsAndSyncIfMissing(dbs_, configs_, kJobs, "g")),
              ElementsAre("map.png"));
  EXPECT_FALSE(ListSlimAttachmentsAndSyncIfMissing(dbs_, configs_, kJobs, "g", "contract-"));
}

TEST_F(AttachmentsTest, AFileWhoseSyncFailedIsSentByTheNext) {
  storage_.server().Inject(Fault::WithStatus(403));
  // The call reports the failed sync, yet the file is already stored locally and is not rolled
  // back.
  EXPECT_FALSE(CreateAttachmentThenSync(dbs_, configs_, kJobs, "g", "a.jpg", "data"));
  // The background variant succeeds once the file is stored. The failure of its sync comes too
  // late for the caller and is only logged.
  ASSERT_OK(CreateAttachmentThenSyncAsync(Lend(), configs_, kJobs, "g", "b.jpg", "data"));
  AwaitTask();
  EXPECT_THAT(log_.Text(), HasSubstr("INFO Unable to sync attachment for g in ABJob: "));

  storage_.server().ClearFaults();
  SyncAttachmentsAsync(Lend(), configs_, kJobs, "g");
  AwaitTask();
  // One sync of the feature sends both of the files left behind, not just the newest.
  EXPECT_THAT(storage_.Names(kBucket), ElementsAre("g/a.jpg", "g/b.jpg"));
}

// A photo taken in the field, where nothing reaches the bucket, on a feature that was pushed long
// ago: only the file is unsent.
TEST_F(AttachmentsTest, TheCleanUpKeepsTheDatabaseOfAFileThatNeverReachedTheBucket) {
  const companies::Company& company = companies::Tarnvald();
  const std::string name = AddOrgCollection(company);

  storage_.server().Inject(Fault::WithStatus(503));
  EXPECT_FALSE(CreateAttachmentThenSync(dbs_, configs_, name, "g", "photo.jpg", "taken offline"));
  // What a logout asks before it offers to discard the unsynced work.
  EXPECT_THAT(registry_->PendingLocalChangeCollections().value(), ElementsAre(name));
  // The clean-up must report the collection as pending and leave its database usable, which
  // reading the file back confirms.
  const syncdbs::OrgSyncCleanupResult kept = registry_->CleanupOrgSyncDatabases(company.orgnum());
  EXPECT_THAT(kept.Pending, ElementsAre(name));
  EXPECT_EQ(GetAttachment(dbs_, name, "g", "photo.jpg").value().data(), "taken offline");

  // This must spare the database too. After the restart the file can only come from what was kept
  // on disk, so its arrival in the bucket proves that it survived.
  registry_->NukeUnlessPending();
  registry_.Restart();
  storage_.server().ClearFaults();
  ASSERT_OK(SyncAttachments(*registry_, configs_, name, "g"));
  EXPECT_EQ(storage_.Data(kBucket, "g/photo.jpg"), "taken offline");

  // Sent, and one fetched from the bucket: nothing is left to keep.
  storage_.Put(kBucket, "h/map.png", "map");
  // A file that came from the bucket must not count as unsent, or a database that had ever
  // downloaded one could not be cleaned up.
  ASSERT_OK(SyncAttachments(*registry_, configs_, name, "h"));
  EXPECT_THAT(registry_->CleanupOrgSyncDatabases(company.orgnum()).Deleted, ElementsAre(name));
}

// A new feature's files are sent by the same call, and stay unsent where that fails.
TEST_F(AttachmentsTest, TheCleanUpKeepsTheDatabaseOfANewFeaturesFilesThatFailedToGo) {
  const companies::Company& company = companies::Tarnvald();
  const std::string name = AddOrgCollection(company);

  model::PointFeature feature;
  feature.Attributes = {{"_globalId", "s1"}};
  // Only uploads fail; other requests to the storage are still answered.
  storage_.server().Inject(Fault::WithStatus(503).On(CloudStorage::kUpload));
  // The outcome is judged by the empty bucket and the pending database, not by anything the call
  // returns.
  InsertAndSyncFeatureWithAttachments(
      dbs_, name, kBucket, feature,
      {std::make_shared<store::DBAttachment>("s1", "log.zip", "zip", clock_.Now())});
  EXPECT_THAT(storage_.Names(kBucket), IsEmpty());
  EXPECT_THAT(registry_->CleanupOrgSyncDatabases(company.orgnum()).Pending, ElementsAre(name));
}

// A moved file is not in the bucket under its new id until the move has sent it there.
TEST_F(AttachmentsTest, TheCleanUpKeepsTheDatabaseOfAMovedFileThatWasNotSentAgain) {
  const companies::Company& company = companies::Tarnvald();
  const std::string name = AddOrgCollection(company);

  ASSERT_OK(CreateAttachmentThenSync(dbs_, configs_, name, "draft", "photo.jpg", "taken"));
  // The move has taken place in the database, but no object exists under "order" yet. That the
  // file was once sent under "draft" must not make it count as sent.
  storage_.server().Inject(Fault::WithStatus(503).On(CloudStorage::kUpload));
  EXPECT_FALSE(RenameAttachmentThenSync(dbs_, configs_, name, "draft", "order"));
  EXPECT_THAT(registry_->CleanupOrgSyncDatabases(company.orgnum()).Pending, ElementsAre(name));

  storage_.server().ClearFaults();
  // The sync is asked for under the new id, where the row now is.
  ASSERT_OK(SyncAttachments(*registry_, configs_, name, "order"));
  EXPECT_EQ(storage_.Data(kBucket, "order/photo.jpg"), "taken");
  EXPECT_THAT(registry_->CleanupOrgSyncDatabases(company.orgnum()).Deleted, ElementsAre(name));
}

// The old objects of a move stay in the bucket until a sync from this database deletes them; a
// database dropped before that lets them bring the files back to the old feature.
TEST_F(AttachmentsTest, TheCleanUpKeepsTheDatabaseOfAMoveWhoseOldObjectsFailedToGo) {
  const companies::Company& company = companies::Tarnvald();
  const std::string name = AddOrgCollection(company);

  // The move is broken off twice, at a different step each time: first the upload fails, then the
  // upload works but the old object cannot be deleted.
  ASSERT_OK(CreateAttachmentThenSync(dbs_, configs_, name, "draft", "photo.jpg", "taken"));
  storage_.server().Inject(Fault::WithStatus(503).On(CloudStorage::kUpload));
  EXPECT_FALSE(RenameAttachmentThenSync(dbs_, configs_, name, "draft", "order"));
  // Cleared first, because a new fault would otherwise come on top of the one for uploads, and the
  // next sync has to get past that step.
  storage_.server().ClearFaults();
  storage_.server().Inject(Fault::WithStatus(503).On(CloudStorage::kDelete));
  // The sync succeeds although the old object could not be deleted. What is still owed shows only
  // in the pending collections, so a caller cannot rely on the result alone.
  ASSERT_OK(SyncAttachments(*registry_, configs_, name, "order"));
  EXPECT_THAT(storage_.Names(kBucket), ElementsAre("draft/photo.jpg", "order/photo.jpg"));
  EXPECT_THAT(registry_->PendingLocalChangeCollections().value(), ElementsAre(name));
  EXPECT_THAT(registry_->CleanupOrgSyncDatabases(company.orgnum()).Pending, ElementsAre(name));

  storage_.server().ClearFaults();
  // No file is left to upload, but the sync still has to carry out the remembered deletion, and
  // only then is the collection no longer pending.
  ASSERT_OK(SyncAttachments(*registry_, configs_, name, "order"));
  EXPECT_THAT(storage_.Names(kBucket), ElementsAre("order/photo.jpg"));
  EXPECT_THAT(registry_->PendingLocalChangeCollections().value(), IsEmpty());
  EXPECT_THAT(registry_->CleanupOrgSyncDatabases(company.orgnum()).Deleted, ElementsAre(name));
}

TEST_F(AttachmentsTest, TheFileNamesFieldShowsTheBucketAfterTheSync) {
  config_.set_attachmentfilenamesfield("files");
  // The feature itself must be stored, as the sync writes the names into its row.
  registry_.Save(kJobs, "g");
  // This file exists only in the bucket and b.jpg only on the device. The field must list both, so
  // it is written from the state after the sync.
  storage_.Put(kBucket, "g/a.jpg", "data");
  CreateSynced("g", "b.jpg");
  EXPECT_EQ(registry_.Column(kJobs, "files")["g"], Value("a.jpg,b.jpg"));

  clock_.Advance(1s);
  for (const char* file : {"a.jpg", "b.jpg"}) ASSERT_OK(DeleteAttachment(dbs_, kJobs, "g", file));
  ASSERT_OK(SyncAttachments(dbs_, configs_, kJobs, "g"));
  // With no files left the field becomes an empty text and does not keep its last value.
  EXPECT_EQ(registry_.Column(kJobs, "files")["g"], Value(""));

  CreateSynced("not-here", "c.jpg");
  // Syncing files for a feature that is not stored must not create a row for it.
  EXPECT_FALSE(registry_.Column(kJobs, "files").contains("not-here"));
}

TEST_F(AttachmentsTest, MovesFilesWhetherOrNotTheyWereUploaded) {
  Create("draft", "local.jpg");
  storage_.Put(kBucket, "draft/shared.jpg", "data");
  // The same name is now both in the bucket and in the database, with the local file a second
  // newer, while local.jpg has never been sent. Both must end up under the new id, with nothing
  // left under the old one.
  Create("draft", "shared.jpg");
  ASSERT_OK(RenameAttachmentThenSync(dbs_, configs_, kJobs, "draft", "order"));
  EXPECT_THAT(storage_.Names(kBucket), ElementsAre("order/local.jpg", "order/shared.jpg"));
  EXPECT_THAT(Rows("draft"), IsEmpty());

  // The old objects cannot be deleted, so the call fails, but the rows have already moved to
  // "next" and are not moved back.
  storage_.server().Inject(Fault::WithStatus(403).On(CloudStorage::kDelete));
  EXPECT_FALSE(RenameAttachmentThenSync(dbs_, configs_, kJobs, "order", "next"));
  EXPECT_THAT(Rows("next"), ElementsAre("local.jpg", "shared.jpg"));
}

TEST_F(AttachmentsTest, AMoveWhoseUploadFailsLeavesTheOldObjects) {
  CreateSynced("draft", "photo.jpg");
  CreateSynced("draft", "map.png");
  // The first upload passes and the second is refused, so the move stops with one file sent and
  // one not.
  storage_.server().Inject(Fault::WithStatus(403).On(CloudStorage::kUpload).After(1));
  EXPECT_FALSE(RenameAttachmentThenSync(dbs_, configs_, kJobs, "draft", "order"));
  // The old objects may go only after every file is stored under the new id. The bucket may by now
  // hold one of the new objects as well, hence a superset.
  EXPECT_THAT(storage_.Names(kBucket), testing::IsSupersetOf({"draft/map.png", "draft/photo.jpg"}));

  // The sync that stores them under the new id takes the old objects away, and the old feature
  // gets none of them back.
  storage_.server().ClearFaults();
  ASSERT_OK(SyncAttachments(dbs_, configs_, kJobs, "order"));
  EXPECT_THAT(storage_.Names(kBucket), ElementsAre("order/map.png", "order/photo.jpg"));
  // Were an old object still in the bucket unflagged, this sync would download it and the file
  // would belong to both features.
  ASSERT_OK(SyncAttachments(dbs_, configs_, kJobs, "draft"));
  EXPECT_THAT(Rows("draft"), IsEmpty());
  EXPECT_THAT(Rows("order"), ElementsAre("map.png", "photo.jpg"));
}

// Another device saves a file on the old feature before this one sends the move: its object stays.
TEST_F(AttachmentsTest, AFailedMoveKeepsAnObjectSavedSinceOnTheOldFeature) {
  CreateSynced("draft", "photo.jpg");
  storage_.server().Inject(Fault::WithStatus(403).On(CloudStorage::kUpload));
  EXPECT_FALSE(RenameAttachmentThenSync(dbs_, configs_, kJobs, "draft", "order"));
  // The later stamp sets the new object apart from the one this device sent. Deleting by name
  // alone would lose the other device's photo.
  clock_.Advance(1s);
  storage_.Put(kBucket, "draft/photo.jpg", "taken since");

  storage_.server().ClearFaults();
  ASSERT_OK(SyncAttachments(dbs_, configs_, kJobs, "order"));
  // The moved file arrives under "order" while the newer object under "draft" keeps its content.
  EXPECT_EQ(storage_.Data(kBucket, "draft/photo.jpg"), "taken since");
  EXPECT_THAT(storage_.Names(kBucket), testing::Contains("order/photo.jpg"));
}

TEST_F(AttachmentsTest, MovingFilesToTheFeatureTheyBelongToKeepsTheBucketsNewerVersion) {
  CreateSynced("order", "kart.png");
  clock_.Advance(1s);
  storage_.Put(kBucket, "order/kart.png", "redrawn elsewhere");
  // Old and new id are the same, so the object to delete after a move would be the very one to
  // keep. The local copy is also a second older than the bucket's and must not overwrite it.
  ASSERT_OK(RenameAttachmentThenSync(dbs_, configs_, kJobs, "order", "order"));
  EXPECT_EQ(storage_.Data(kBucket, "order/kart.png"), "redrawn elsewhere");
  ASSERT_OK_AND_ASSIGN(const pb::PBAttachment kept,
                       GetAttachment(dbs_, kJobs, "order", "kart.png"));
  EXPECT_EQ(kept.data(), "redrawn elsewhere");
}

TEST_F(AttachmentsTest, ARowGoesOnlyWhenTheBucketKnowsOfItsDeletion) {
  CreateSynced("g", "sent.jpg");
  Create("g", "unsent.jpg");
  // The bucket never had this file, so there is nothing to flag and the deletion succeeds at once.
  ASSERT_OK(DeleteAttachmentLocallyAndFromBucket(dbs_, configs_, kJobs, "g", "unsent.jpg"));

  // A single refusal: the flag cannot be set now, but the retry below gets through.
  storage_.server().Inject(Fault::WithStatus(403).On(CloudStorage::kPatch).Once());
  EXPECT_FALSE(DeleteAttachmentLocallyAndFromBucket(dbs_, configs_, kJobs, "g", "sent.jpg"));
  // The row stays, marked as deleted, to remember that the bucket has yet to be told. Listings
  // hide it meanwhile, so the user sees the file as gone.
  EXPECT_THAT(Rows("g"), ElementsAre("sent.jpg"));
  EXPECT_THAT(Names(ListAttachments(dbs_, kJobs, "g")), IsEmpty());

  ASSERT_OK(DeleteAttachmentLocallyAndFromBucketAsync(Lend(), configs_, kJobs, "g", "sent.jpg"));
  AwaitTask();
  EXPECT_TRUE(IsFlagged("g/sent.jpg"));
  EXPECT_THAT(Rows("g"), IsEmpty());
}

// The user's deletion and a sync of the feature each flag the file; the later flag is refused.
TEST_F(AttachmentsTest, ADeletionThatASyncFlaggedFirstSucceeds) {
  CreateSynced("g", "map.png");
  storage_.server().Inject(Fault::Stall().On(CloudStorage::kPatch).Once());
  task::Group deleting;
  deleting.Spawn([&] {
    EXPECT_OK(DeleteAttachmentLocallyAndFromBucket(dbs_, configs_, kJobs, "g", "map.png"));
  });
  // The deletion is now held at its request to flag the object, so the sync below is certain to
  // set the flag first.
  storage_.server().AwaitStalled();
  ASSERT_OK_AND_ASSIGN(const store::SyncResult synced, SyncAttachments(dbs_, configs_, kJobs, "g"));
  // The sync did the flagging itself. The held request then finds the object changed, and the
  // deletion must treat that as done.
  EXPECT_EQ(synced.NumClientDels, 1);
  storage_.server().ReleaseStalled();
  deleting.Wait();
  EXPECT_TRUE(IsFlagged("g/map.png"));
  EXPECT_THAT(Rows("g"), IsEmpty());
}

TEST_F(AttachmentsTest, AFileSavedWhileItsNamesakeIsBeingDeletedSurvives) {
  CreateSynced("g", "map.png");
  // Holds the deletion after it has begun but before the storage has answered, which leaves room
  // to save a new file under the same name.
  storage_.server().Inject(Fault::Stall().On(CloudStorage::kGet).Once());
  ASSERT_OK(DeleteAttachmentLocallyAndFromBucketAsync(Lend(), configs_, kJobs, "g", "map.png"));
  storage_.server().AwaitStalled();
  // A second newer than the file being deleted. When the task resumes it must not take this row
  // for the one it was asked to remove.
  Create("g", "map.png", "new map");
  clock_.Advance(1s);
  storage_.server().ReleaseStalled();
  AwaitTask();

  ASSERT_OK(SyncAttachments(dbs_, configs_, kJobs, "g"));
  EXPECT_EQ(storage_.Data(kBucket, "g/map.png"), "new map");
  EXPECT_FALSE(IsFlagged("g/map.png"));
}

// After a sync the row carries the storage's times, and the device's clock is a minute behind.
TEST_F(AttachmentsTest, AFileDeletedSoonAfterItsUploadStaysDeletedWhenTheDevicesClockIsBehind) {
  // With the upload at device time T, the row is stamped T+60 by the storage, while the deletion
  // comes at T+10. Compared as they stand, the deletion would look 50 seconds older than the file,
  // and the sync would bring the file back.
  storage_.SetClockAhead(60s);
  CreateSynced("g", "photo.jpg");
  clock_.Advance(10s);
  ASSERT_OK(DeleteAttachment(dbs_, kJobs, "g", "photo.jpg"));
  ASSERT_OK_AND_ASSIGN(store::SyncResult synced, SyncAttachments(dbs_, configs_, kJobs, "g"));
  // Counted as one deletion sent to the bucket, with no download.
  EXPECT_EQ(synced.String(), "numUploads: 0, numDownloads: 0, numServerDels: 0, numClientDels: 1");
  EXPECT_TRUE(IsFlagged("g/photo.jpg"));
  EXPECT_THAT(Rows("g"), IsEmpty());

  // A copy stored after the deletion still comes back.
  CreateSynced("g", "map.png");
  ASSERT_OK(DeleteAttachment(dbs_, kJobs, "g", "map.png"));
  // One second on, the storage stamps the new copy later than both the old object and its
  // deletion, so it counts as a new file and is downloaded.
  clock_.Advance(1s);
  storage_.Put(kBucket, "g/map.png", "new map");
  ASSERT_OK_AND_ASSIGN(synced, SyncAttachments(dbs_, configs_, kJobs, "g"));
  EXPECT_EQ(synced.NumDownloads, 1);
  EXPECT_EQ(GetAttachment(dbs_, kJobs, "g", "map.png").value().data(), "new map");
}

TEST_F(AttachmentsTest, ReadsTheNewestObjectOfAKindWithoutStoringIt) {
  // contract-1 is stored last, so the newest object is not the last by name. Choosing by name
  // would give contract-2.
  for (const char* name : {"g/contract-2", "g/contract-1"}) {
    clock_.Advance(1s);
    storage_.Put(kBucket, name, name);
  }
  EXPECT_EQ(DownloadLatestAttachment(dbs_, configs_, kJobs, "g", "contract-").value()->GetData(),
            "g/contract-1");
  EXPECT_EQ(LatestAttachmentCreated(dbs_, configs_, kJobs, "g", "contract-").value(), clock_.Now());
  // No object of that kind is a null value, not an error, so callers must test for both.
  EXPECT_EQ(DownloadLatestAttachment(dbs_, configs_, kJobs, "g", "map").value(), nullptr);
  // Reading the newest object leaves no row behind.
  EXPECT_THAT(Rows("g"), IsEmpty());

  // A deleted object stays in the bucket to tell other devices, and is none of the feature's files.
  const Time first = clock_.Now();
  CreateSynced("g", "contract-3");
  ASSERT_OK(DeleteAttachmentLocallyAndFromBucket(dbs_, configs_, kJobs, "g", "contract-3"));
  ASSERT_TRUE(IsFlagged("g/contract-3"));
  EXPECT_EQ(DownloadLatestAttachment(dbs_, configs_, kJobs, "g", "contract-").value()->GetData(),
            "g/contract-1");
  // The flagged contract-3 is the newest by time but is passed over, which leaves the time at
  // which contract-1 was stored.
  EXPECT_EQ(LatestAttachmentCreated(dbs_, configs_, kJobs, "g", "contract-").value(), first);
  ASSERT_OK(DeleteAttachmentLocallyAndFromBucket(dbs_, configs_, kJobs, "g", "contract-1"));
  ASSERT_OK(DeleteAttachmentLocallyAndFromBucket(dbs_, configs_, kJobs, "g", "contract-2"));
  // With all three flagged the objects are still in the bucket, yet the answers are the same as
  // for a kind that has none.
  EXPECT_EQ(DownloadLatestAttachment(dbs_, configs_, kJobs, "g", "contract-").value(), nullptr);
  EXPECT_EQ(LatestAttachmentCreated(dbs_, configs_, kJobs, "g", "contract-").value(), std::nullopt);
}

// Without the clock moving, a file that replaces its synced namesake is the one kept.
TEST_F(AttachmentsTest, AFileSavedAgainInTheSameMillisecondReplacesTheStoredOne) {
  // The clock stands still through all three rounds, so stamps alone cannot tell the versions
  // apart. In each round the bucket, the download and the local row must all show the newest
  // content.
  for (const char* merged : {"contract", "contract + appendix 1", "contract + appendix 2"}) {
    ASSERT_OK(
        CreateAttachmentThenSync(dbs_, configs_, kJobs, "g", "contract-20261229.pdf", merged));
    EXPECT_EQ(storage_.Data(kBucket, "g/contract-20261229.pdf"), merged);
    EXPECT_EQ(DownloadLatestAttachment(dbs_, configs_, kJobs, "g", "contract-").value()->GetData(),
              merged);
    EXPECT_EQ(GetAttachment(dbs_, kJobs, "g", "contract-20261229.pdf").value().data(), merged);
  }
}

// Once the sync has removed the deleted row, nothing here remembers the bucket's stamp; a file
// saved under that name in the same millisecond is still a new one.
TEST_F(AttachmentsTest, AFileSavedAgainInTheMillisecondOfItsDeletionIsKept) {
  CreateSynced("g", "innmelding.pdf");
  ASSERT_OK(DeleteAttachment(dbs_, kJobs, "g", "innmelding.pdf"));
  ASSERT_OK(SyncAttachments(dbs_, configs_, kJobs, "g"));
  ASSERT_TRUE(IsFlagged("g/innmelding.pdf"));
  // The row is gone and only the flagged object in the bucket still carries the old stamp, so the
  // next save has no local row to compare itself with.
  ASSERT_THAT(Rows("g"), IsEmpty());

  ASSERT_OK(CreateAttachmentThenSync(dbs_, configs_, kJobs, "g", "innmelding.pdf", "again"));
  // A second sync, because a file with a stamp equal to the flagged object's could be taken for
  // the deleted one and removed only then.
  ASSERT_OK(SyncAttachments(dbs_, configs_, kJobs, "g"));
  ASSERT_OK_AND_ASSIGN(const pb::PBAttachment kept,
                       GetAttachment(dbs_, kJobs, "g", "innmelding.pdf"));
  EXPECT_EQ(kept.data(), "again");
  EXPECT_EQ(storage_.Data(kBucket, "g/innmelding.pdf"), "again");
  EXPECT_FALSE(IsFlagged("g/innmelding.pdf"));
}

// Hands out a null target for any bucket, so the callers' own checks for one are reached.
struct NoTargets : bucket::AttachmentTargetProvider {
  std::shared_ptr<store::DBAttachmentSyncTarget> AttachmentTarget(std::string_view) override {
    return nullptr;
  }
};

TEST_F(AttachmentsTest, SaysWhatIsMissingToReachTheBucket) {
  // The message gives the result of each check, and here only the empty feature id is true.
  EXPECT_THAT(SyncAttachments(dbs_, configs_, kJobs, ""),
              FailsWith(R"(== nil: false, collection == "": false, globalID == "": true)"));

  registry_.Restart(
      [](auto& options) { options.AttachmentTargetProvider = std::make_shared<NoTargets>(); });
  // Bound anew, because dbs_ was bound to the registry from before the restart.
  const SyncDbs& dbs = *registry_;
  EXPECT_THAT(SyncAttachments(dbs, configs_, kJobs, "g"),
              FailsWith("unable to initialize sync bucket"));
  EXPECT_THAT(LatestAttachmentCreated(dbs, configs_, kJobs, "g", ""),
              FailsWith("unable to initialize attachment target for ABJob"));

  // The provider still gives no target, so these errors also show that a missing bucket name is
  // noticed before a target is asked for.
  config_.clear_attachmentsbucket();
  EXPECT_THAT(SyncAttachments(dbs, configs_, kJobs, "g"), FailsWith("missing bucket for ABJob"));
  EXPECT_THAT(RenameAttachmentThenSync(dbs, configs_, kJobs, "g", "h"),
              FailsWith("bucket config missing for attachment sync ABJob"));
}

}  // namespace
}  // namespace ovra::syncattachments
