// The storage outside the device that attachments are synced with.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/oqtime/time.h"
#include "base/task/context.h"
#include "model/stored/attachment.h"

namespace ovra::store {

using AttachmentPtr = std::shared_ptr<const model::Attachment>;

// Each attachment is an object named by its feature's global id and its file name. Several threads
// call a target at once.
class DBAttachmentSyncTarget {
 public:
  virtual ~DBAttachmentSyncTarget() = default;

  // Names the storage, without any secret. Targets with the same text are the same storage.
  virtual std::string String() const = 0;

  virtual Status DeletePermanently(const Context& ctx, std::string_view global_id,
                                   std::string_view filename) = 0;

  // With its data; null when there is nothing to store.
  virtual Result<AttachmentPtr> Download(const Context& ctx, std::string_view global_id,
                                         std::string_view filename) = 0;

  // The newest of the feature's files whose name begins with `prefix`; null when there is none.
  virtual Result<AttachmentPtr> DownloadLatest(const Context& ctx, std::string_view global_id,
                                               std::string_view prefix) = 0;

  // Gives the object a deletion time. It stays, so that other devices learn of the deletion.
  virtual Status FlagDeleted(const Context& ctx, std::string_view global_id,
                             std::string_view filename) = 0;

  // When the file that DownloadLatest would fetch was created.
  virtual Result<std::optional<Time>> LatestCreated(const Context& ctx, std::string_view global_id,
                                                    std::string_view prefix) = 0;

  // The feature's files without their data, deleted ones included. No file names means all.
  virtual Result<model::Attachments> SlimAttachmentsForGlobalID(
      const Context& ctx, std::string_view global_id, std::span<const std::string> filenames) = 0;

  // Answers the stored object, with the times that the storage gave it.
  virtual Result<AttachmentPtr> Upload(const Context& ctx, std::string_view global_id,
                                       std::string_view filename, std::string_view data) = 0;
};

}  // namespace ovra::store
