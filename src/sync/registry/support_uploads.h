// Sends the working folder, or chosen files, to the support bucket as one ZIP archive.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/oqtime/clock.h"
#include "base/task/context.h"
#include "base/task/semaphore.h"
#include "base/task/single_flight.h"
#include "sync/bucket/bucket.h"

namespace ovra::syncdbs {

// Each call answers the archive's address. Threads may share it. The databases are not locked, and
// may be written while they are packed.
class SupportUploads {
 public:
  SupportUploads(std::shared_ptr<bucket::SessionUploadTargetProvider> targets,
                 std::string working_dir, std::string client_id, const Clock& clock);

  // As "2026-01/PREFIX-CLIENT-20260131-235959.zip", without the files that hold secrets. A call
  // that arrives meanwhile shares the outcome.
  Result<std::string> UploadSyncDbsToBucket(std::string_view prefix, bool prod);

  // These run one at a time. The first names its archive as above, and the second as
  // "2026-01/PREFIX-20260131-235959-UUID.zip".
  Result<std::string> UploadSelectedFilesToBucket(std::string_view prefix, bool prod,
                                                  std::span<const std::string> paths);
  Result<std::string> UploadSelectedFilesToBucketWithoutClientID(
      const Context& ctx, std::string_view prefix, bool prod, std::span<const std::string> paths);

 private:
  enum class Naming { kByClientId, kByUuid };

  Result<std::string> UploadFiles(const Context& ctx, std::string_view prefix, Naming naming,
                                  bool prod, std::span<const std::string> paths);
  bucket::ObjectName ObjectName(std::string_view prefix, Naming naming) const;

  const std::shared_ptr<bucket::SessionUploadTargetProvider> targets_;
  const std::string working_dir_;
  const std::string client_id_;
  const Clock& clock_;
  task::SingleFlight<Result<std::string>> folder_upload_;
  task::Semaphore selected_files_gate_{1};
};

}  // namespace ovra::syncdbs
