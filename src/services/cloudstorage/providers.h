// What the application hands to the sync engine, so that it reaches cloud storage.
#pragma once

#include <memory>
#include <string_view>

#include "services/cloudstorage/client.h"
#include "sync/bucket/bucket.h"

namespace ovra::cloudstorage {

class CloudStorageAttachmentTargetProvider final : public bucket::AttachmentTargetProvider {
 public:
  explicit CloudStorageAttachmentTargetProvider(std::shared_ptr<Service> service = DefaultService())
      : service_(std::move(service)) {}

  std::shared_ptr<store::DBAttachmentSyncTarget> AttachmentTarget(
      std::string_view bucket_name) override;

 private:
  const std::shared_ptr<Service> service_;
};

class CloudStorageSessionUploadTargetProvider final : public bucket::SessionUploadTargetProvider {
 public:
  explicit CloudStorageSessionUploadTargetProvider(
      std::shared_ptr<Service> service = DefaultService())
      : service_(std::move(service)) {}

  std::shared_ptr<bucket::SessionUploadTarget> SessionUploadTarget(
      std::string_view bucket_name) override;

 private:
  const std::shared_ptr<Service> service_;
};

// Streams to the disk, for as long as the context allows.
class CloudStorageInitialDumpDownloader final : public bucket::InitialDumpDownloader {
 public:
  explicit CloudStorageInitialDumpDownloader(std::shared_ptr<Service> service = DefaultService())
      : service_(std::move(service)) {}

  Result<bool> DownloadObject(const Context& ctx, std::string_view bucket_name,
                              std::string_view object_name, std::string_view local_path) override;

 private:
  const std::shared_ptr<Service> service_;
};

}  // namespace ovra::cloudstorage
