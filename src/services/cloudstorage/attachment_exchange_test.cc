// The feature store's attachment sync, run against a real bucket.

#include "base/oqtime/fake_clock.h"
#include "services/cloudstorage/providers.h"
#include "store/features/attachment_sync.h"
#include "store/features/db_attachment.h"
#include "testing/check/check.h"
#include "testing/cloudstorage/cloud_storage.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::cloudstorage {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A device with a store and a login of its own.
class Device {
 public:
  explicit Device(FakeClock& clock) : clock_(clock) {}

  // As the app saves a file: unsent until a sync stores it.
  Status Save(const std::string& filename, const std::string& data) {
    store::DBAttachment file("job", filename, data, clock_.Now());
    file.Created = store::UnsentCreated(file.Modified);
    return db_->InsertAttachment(file);
  }

  Status Delete(std::string_view filename) { return db_->SetAttachmentDeleteFlag("job", filename); }

  // What was done, or the failure.
  std::string Sync() {
    clock_.Advance(1s);
    const auto result =
        store::SyncAttachments({}, *db_, "job", *provider_.AttachmentTarget("photos"));
    clock_.Advance(1s);
    if (!result) return result.error().text();
    return Sprintf("up %d, down %d, removed %d, flagged %d", result->NumUploads,
                   result->NumDownloads, result->NumServerDels, result->NumClientDels);
  }

  std::vector<std::string> Files() const {
    const model::Attachments stored =
        db_->AttachmentsForGlobalID("job", "", store::IncludeDeleted::kYes).value();
    std::vector<std::string> files;
    for (const auto& file : stored) files.push_back(file->GetFilename() + "=" + file->GetData());
    return files;
  }

 private:
  FakeClock& clock_;
  const fixture::TempDir dir_;
  const std::shared_ptr<store::Database> db_ =
      store::NewOrOpenDatabase(dir_.Path("jobs.db"), clock_).value();
  CloudStorageAttachmentTargetProvider provider_{std::make_shared<Service>(clock_)};
};

TEST(AttachmentExchange, TwoStoresShareChangeAndSoftDeleteAFile) {
  FakeClock clock;
  standin::CloudStorage storage(clock);
  const ScopedSettings settings([&](Settings& s) { storage.Configure(s); });
  storage.Put("photos", "job2/other.jpg", "of another feature");
  Device field(clock);
  Device office(clock);

  ASSERT_OK(field.Save("felt.jpg", "first"));
  EXPECT_EQ(field.Sync(), "up 1, down 0, removed 0, flagged 0");
  EXPECT_EQ(field.Sync(), "up 0, down 0, removed 0, flagged 0");
  EXPECT_EQ(office.Sync(), "up 0, down 1, removed 0, flagged 0");
  EXPECT_THAT(office.Files(), ElementsAre("felt.jpg=first"));

  ASSERT_OK(office.Save("felt.jpg", "second"));
  EXPECT_EQ(office.Sync(), "up 1, down 0, removed 0, flagged 0");
  EXPECT_EQ(field.Sync(), "up 0, down 1, removed 0, flagged 0");
  EXPECT_THAT(field.Files(), ElementsAre("felt.jpg=second"));

  ASSERT_OK(field.Delete("felt.jpg"));
  EXPECT_EQ(field.Sync(), "up 0, down 0, removed 0, flagged 1");
  EXPECT_EQ(office.Sync(), "up 0, down 0, removed 1, flagged 0");
  EXPECT_THAT(field.Files(), IsEmpty());
  EXPECT_THAT(office.Files(), IsEmpty());
  EXPECT_EQ(storage.Data("photos", "job/felt.jpg"), "second");
  EXPECT_TRUE(storage.Metadata("photos", "job/felt.jpg").contains("deleted"));
}

// The storage's clock is a minute ahead of the devices'. A file deleted on one device soon after it
// reached the storage goes on the other too, and is not sent back.
TEST(AttachmentExchange, AFileDeletedSoonAfterItsUploadGoesOnEveryDeviceWhenTheirClocksAreBehind) {
  FakeClock clock;
  standin::CloudStorage storage(clock);
  storage.SetClockAhead(60s);
  const ScopedSettings settings([&](Settings& s) { storage.Configure(s); });
  Device field(clock);
  Device office(clock);

  ASSERT_OK(field.Save("felt.jpg", "first"));
  EXPECT_EQ(field.Sync(), "up 1, down 0, removed 0, flagged 0");
  EXPECT_EQ(office.Sync(), "up 0, down 1, removed 0, flagged 0");
  ASSERT_OK(field.Delete("felt.jpg"));
  EXPECT_EQ(field.Sync(), "up 0, down 0, removed 0, flagged 1");
  EXPECT_EQ(office.Sync(), "up 0, down 0, removed 1, flagged 0");
  EXPECT_EQ(field.Sync(), "up 0, down 0, removed 0, flagged 0");
  EXPECT_THAT(office.Files(), IsEmpty());
  EXPECT_THAT(field.Files(), IsEmpty());
  EXPECT_TRUE(storage.Metadata("photos", "job/felt.jpg").contains("deleted"));

  // A file saved again after the deletion still goes to the others.
  ASSERT_OK(office.Save("felt.jpg", "again"));
  EXPECT_EQ(office.Sync(), "up 1, down 0, removed 0, flagged 0");
  EXPECT_EQ(field.Sync(), "up 0, down 1, removed 0, flagged 0");
  EXPECT_THAT(field.Files(), ElementsAre("felt.jpg=again"));
}

}  // namespace
}  // namespace ovra::cloudstorage
