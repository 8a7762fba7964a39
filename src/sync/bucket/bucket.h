// Cloud storage as the sync engine sees it. services/cloudstorage/providers.h has the
// implementations. Several threads call each of these at once.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/task/context.h"
#include "store/features/attachment_target.h"

namespace ovra::bucket {

class AttachmentTargetProvider {
 public:
  virtual ~AttachmentTargetProvider() = default;

  // Touches no network. Null when there is no such target.
  virtual std::shared_ptr<store::DBAttachmentSyncTarget> AttachmentTarget(
      std::string_view bucket_name) = 0;
};

// Picks out files by their path. Null picks none.
using FileFilter = std::function<bool(std::string_view path)>;

// The name under which an object is stored, and the name as log lines and error texts show it. A
// name may hold a client id, which begins with the user's phone number or e-mail address.
struct ObjectName {
  std::string stored;
  std::string shown;
};

// A bucket that takes archives for support.
//
// Both calls pack a ZIP archive in `temp_dir`, named like the last element of `object_name.shown`,
// upload it as `object_name.stored`, remove it, and answer the object's address,
// "gs://BUCKET/STORED_NAME". Calls that would use the same temporary file must not overlap. The key
// file of SecretStore is never packed.
class SessionUploadTarget {
 public:
  virtual ~SessionUploadTarget() = default;

  // Every file in and below the folder, under its path relative to it, but for `leave_out`.
  virtual Result<std::string> ZipAndUploadDirectory(const Context& ctx, std::string_view source_dir,
                                                    std::string_view temp_dir,
                                                    const ObjectName& object_name,
                                                    const FileFilter& leave_out) = 0;

  // Each file under its base name.
  virtual Result<std::string> ZipAndUploadFiles(const Context& ctx,
                                                std::span<const std::string> paths,
                                                std::string_view temp_dir,
                                                const ObjectName& object_name) = 0;
};

class SessionUploadTargetProvider {
 public:
  virtual ~SessionUploadTargetProvider() = default;

  // Touches no network. Never null.
  virtual std::shared_ptr<bucket::SessionUploadTarget> SessionUploadTarget(
      std::string_view bucket_name) = 0;
};

// Fetches the prepared database from which a new collection starts.
class InitialDumpDownloader {
 public:
  virtual ~InitialDumpDownloader() = default;

  // True when the whole object is on the disk at `local_path`. A failure, which is logged, leaves
  // that path as it was.
  virtual Result<bool> DownloadObject(const Context& ctx, std::string_view bucket_name,
                                      std::string_view object_name,
                                      std::string_view local_path) = 0;
};

}  // namespace ovra::bucket
