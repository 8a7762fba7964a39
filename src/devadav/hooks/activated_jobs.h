// The jobs that the field user has activated, as job-based sync needs to know them. Any thread may
// call these.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "sync/jobs/jobs_sync.h"

namespace ovra::apphooks {

// What the names of the collections of jobs end with.
inline constexpr char kJobCollectionSuffix[] = "RAravadaded";

Result<jobsync::JobPrefixes> getJobPrefixMap(cache::CacheRequestHandler& store);

// Of the companies with an activated job; none when the list cannot be read.
std::set<std::string> getActivatedPrefixes(cache::CacheRequestHandler& store);

//   const JobsProvider provider(app);
//   jobsync::JobsSync(ctx, provider).addOrRemoveJob(collection, global_id, true);
class JobsProvider final : public jobsync::Provider {
 public:
  explicit JobsProvider(appstate::Snapshot app) : app_(std::move(app)) {}

  orgconfig::ConfigSyncCollections CollectionsToSyncByActivatedJobs(
      std::string_view name) const override;
  std::shared_ptr<cache::CacheRequestHandler> GetCacheServer() const override;
  Result<std::shared_ptr<jobsync::SyncFilterDb>> GetSyncDb(
      std::string_view collection) const override;
  Result<std::vector<std::string>> GlobalIdsForAllJobs() const override;

 private:
  const appstate::Snapshot app_;
};

// Stops syncing the rows of the job.
Status removeActivatedJobSyncFilters(const appstate::Snapshot& app, const appdoc::CacheAction& job);

// Deactivates those of the deleted features that are activated jobs. A job whose filters cannot be
// removed stays activated. Failures are logged.
void cleanupActivatedJobsDeletedBySync(const appstate::Snapshot& app, std::string_view collection,
                                       const std::vector<std::string>& deleted_global_ids);
void cleanupActivatedJobsDeletedBySyncWithRemove(
    const appstate::Snapshot& app, std::string_view collection,
    const std::vector<std::string>& deleted_global_ids,
    const std::function<Status(const appdoc::CacheAction&)>& remove_filters);

}  // namespace ovra::apphooks
