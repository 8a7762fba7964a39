// One cloud-storage bucket, as a home for attachments and for support archives.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/cloudstorage/bucket_object.h"
#include "services/cloudstorage/client.h"
#include "store/features/attachment_target.h"
#include "sync/bucket/bucket.h"

namespace ovra::cloudstorage {

// An attachment is the object "GLOBAL_ID/FILE_NAME". Deleting one takes two steps: FlagDeleted
// stamps its metadata key "deleted" with the time in milliseconds, so that other devices learn of
// it, and DeletePermanently removes it.
//
// A bucket is only a name: it is cheap to make, and threads may share it. Each operation adds a
// time limit of its own to its context. Where an object that must exist does not, the error is
// kObjectNotExist.
class Bucket final : public store::DBAttachmentSyncTarget, public bucket::SessionUploadTarget {
 public:
  explicit Bucket(std::string name, std::shared_ptr<Service> service = DefaultService())
      : name_(std::move(name)), service_(std::move(service)) {}

  // "gs://NAME"
  std::string String() const override;

  // The feature's objects whose file name begins with `prefix`, flagged ones included, without
  // their data. A network failure gets three attempts.
  Result<std::vector<BucketObject>> List(const Context& ctx, std::string_view global_id,
                                         std::string_view prefix = "") const;

  // The attachments of every feature, in one attempt.
  Result<std::vector<BucketObject>> ListAll(const Context& ctx) const;

  Result<model::Attachments> SlimAttachmentsForGlobalID(
      const Context& ctx, std::string_view global_id,
      std::span<const std::string> filenames) override;

  // Null, and a warning, for an object that does not exist.
  Result<store::AttachmentPtr> Download(const Context& ctx, std::string_view global_id,
                                        std::string_view filename) override;

  // Of objects that were created at the same time, the first listed counts as the newest.
  Result<store::AttachmentPtr> DownloadLatest(const Context& ctx, std::string_view global_id,
                                              std::string_view prefix) override;
  Result<std::optional<Time>> LatestCreated(const Context& ctx, std::string_view global_id,
                                            std::string_view prefix) override;

  Status FlagDeleted(const Context& ctx, std::string_view global_id,
                     std::string_view filename) override;

  // Without a file name, the object that is named exactly like the global id.
  Status DeletePermanently(const Context& ctx, std::string_view global_id,
                           std::string_view filename) override;

  Result<store::AttachmentPtr> Upload(const Context& ctx, std::string_view global_id,
                                      std::string_view filename, std::string_view data) override;

  // `on_progress`, which may be empty, gets the fraction sent after every 64 KiB and after the last
  // byte, on the calling thread.
  Result<store::AttachmentPtr> UploadWithProgress(const Context& ctx, std::string_view global_id,
                                                  std::string_view filename, std::string_view data,
                                                  const std::function<void(double)>& on_progress);

  // These stream from the disk, so a file may be of any size. Log lines and failures name the
  // object by its shown name.
  Status UploadLocalFile(const Context& ctx, const bucket::ObjectName& object_name,
                         std::string_view path);
  Result<std::string> ZipAndUploadDirectory(const Context& ctx, std::string_view source_dir,
                                            std::string_view temp_dir,
                                            const bucket::ObjectName& object_name,
                                            const bucket::FileFilter& leave_out) override;
  Result<std::string> ZipAndUploadFiles(const Context& ctx, std::span<const std::string> paths,
                                        std::string_view temp_dir,
                                        const bucket::ObjectName& object_name) override;

 private:
  CancelContext Limit(const Context& ctx, Duration timeout) const;
  Result<std::vector<ObjectAttrs>> ListOnce(const Context& ctx, std::string_view prefix,
                                            Duration timeout) const;
  Result<std::vector<ObjectAttrs>> ListWithRetries(const Context& ctx,
                                                   std::string_view prefix) const;
  Result<std::optional<BucketObject>> LatestObject(const Context& ctx, std::string_view global_id,
                                                   std::string_view prefix) const;
  Result<store::AttachmentPtr> WriteAttachment(const Context& ctx, std::string_view global_id,
                                               std::string_view filename, std::string_view data,
                                               http::TransferOptions transfer) const;
  Result<std::string> UploadArchive(const Context& ctx, const bucket::ObjectName& object_name,
                                    std::string_view path);

  const std::string name_;
  const std::shared_ptr<Service> service_;
};

}  // namespace ovra::cloudstorage
