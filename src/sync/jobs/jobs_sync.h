// Job-based sync: the field app syncs most job collections only for the jobs that the user has
// activated, through one filter alternative for each of those jobs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "base/task/context.h"
#include "org/orgconfig/sync_collections.h"
#include "sync/client/sync_client_database.h"

namespace ovra::jobsync {

using syncclient::SyncFilterDb;

// The company prefix of each activated job, by the job's global id.
using JobPrefixes = std::map<std::string, std::string, std::less<>>;

// What job-based sync needs of the application. Several threads call it at once, and no pointer
// that it answers is null.
class Provider {
 public:
  virtual ~Provider() = default;

  // The job collections of the company whose prefix `name` begins with; of all for the empty text.
  virtual orgconfig::ConfigSyncCollections CollectionsToSyncByActivatedJobs(
      std::string_view name) const = 0;
  virtual std::shared_ptr<cache::CacheRequestHandler> GetCacheServer() const = 0;
  virtual Result<std::shared_ptr<SyncFilterDb>> GetSyncDb(std::string_view collection) const = 0;
  virtual Result<std::vector<std::string>> GlobalIdsForAllJobs() const = 0;
};

// The alternative that lets the rows of one job through.
pb::PBAttributeQueryFilter JobFilter(std::string_view filter_key, std::string_view job_global_id);
// The attribute that lets a row through to every device when it is "always".
inline constexpr char kVisibilityKey[] = "_visibilityMode";
// The alternative that lets the rows through that are visible to all.
pb::PBAttributeQueryFilter VisibleToAllFilter();

// Cheap to make, and threads may share it. One collection's failure never stops the others.
class JobsSync {
 public:
  // The provider outlives it. `filter_key` is the attribute that ties a row to its job.
  JobsSync(Context ctx, const Provider& provider, std::string filter_key = "_parentGlobalId")
      : ctx_(std::move(ctx)), provider_(provider), filter_key_(std::move(filter_key)) {}

  // In every job collection of the job's company. Adding also fetches the job's rows; if that fails
  // the filter stays. Removing leaves the rows where they are. A job without an id is refused.
  Status addOrRemoveJob(std::string_view job_collection, std::string_view job_global_id,
                        bool add) const;

  // --- Repairs of stored filters (repairs.cc). A flag in the key/value store says that one is
  // done.

  // Gives the collections that filter neither by job nor by visibility the filter of all jobs.
  // It is done once every such collection has it.
  Status Migration() const;
  // Leaves each collection with the alternatives of exactly its own company's activated jobs.
  Status MigrationFixWrongPrefixFilters(const JobPrefixes& job_prefixes) const;

 private:
  Status maintainJobFilter(const std::string& collection, std::string_view job_global_id,
                           bool add) const;
  Status FetchRows(SyncFilterDb& db, const pb::PBAttributeQueryFilter& job_filter) const;
  // A collection whose last job goes keeps the alternative of what is visible to all.
  Status RemoveJobFilter(SyncFilterDb& db, const pb::PBAttributeQueryFilter& job_filter) const;

  std::vector<std::string> migrationFindColsToFix() const;
  Result<pb::PBSyncInputFilter> migrationFilterForAllJobs() const;
  Status migrationFixCollection(const std::string& collection,
                                const pb::PBSyncInputFilter& filter) const;
  Status migrationFixCollectionFilters(const std::string& collection,
                                       const JobPrefixes& job_prefixes) const;

  const Context ctx_;
  const Provider& provider_;
  const std::string filter_key_;
};

}  // namespace ovra::jobsync
