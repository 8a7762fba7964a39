#include "services/cloudstorage/providers.h"

#include "base/file/stream.h"
#include "base/http/errors.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "services/cloudstorage/bucket.h"

namespace ovra::cloudstorage {

std::shared_ptr<store::DBAttachmentSyncTarget>
CloudStorageAttachmentTargetProvider::AttachmentTarget(std::string_view bucket_name) {
  return std::make_shared<Bucket>(std::string(bucket_name), service_);
}

std::shared_ptr<bucket::SessionUploadTarget>
CloudStorageSessionUploadTargetProvider::SessionUploadTarget(std::string_view bucket_name) {
  return std::make_shared<Bucket>(std::string(bucket_name), service_);
}

Result<bool> CloudStorageInitialDumpDownloader::DownloadObject(const Context& ctx,
                                                               std::string_view bucket_name,
                                                               std::string_view object_name,
                                                               std::string_view local_path) {
  const Result<Client> client = Client::Open(*service_);
  if (!client) {
    return log::Failuref(client.error(), "Unable to open client for initial dump download for %v",
                         object_name);
  }
  Result<file::AtomicWriter> dump = file::AtomicWriter::Create(local_path);
  if (!dump) {
    return log::Failuref(
        dump.error(), "Unable to create local file for initial dump download for %v", local_path);
  }

  size_t size = 0;
  const auto write = [&](std::string_view piece) {
    size += piece.size();
    return dump->Write(piece);
  };
  if (const auto read = client->Read(ctx, {bucket_name, object_name}, {.download_sink = write});
      !read) {
    if (read.error().Is(http::kBodyIncomplete)) {
      return log::Failuref(read.error(), "Unable to write initial dump to %v", local_path);
    }
    return log::Failuref(read.error(), "Unable to open reader for initial dump download for %v",
                         object_name);
  }
  if (const Status committed = dump->Commit(); !committed) {
    return log::Failuref(committed.error(), "Unable to flush initial dump to %v", local_path);
  }
  log::Infof("Wrote %v bytes to %v", size, local_path);
  return true;
}

}  // namespace ovra::cloudstorage
