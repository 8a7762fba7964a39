// Hands out tables, and holds two of them: that of all jobs, so that the main list need not be read
// again at each refresh, and the one that was last built for the user.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/task/guarded.h"
#include "zedavudav/tables/reading.h"

namespace ovra::tables {

// Threads may share it. No table that it answers without an error is null.
class TableStore {
 public:
  explicit TableStore(std::vector<TableConfig> configs) : configs_(std::move(configs)) {}

  const std::vector<TableConfig>& configs() const { return configs_; }

  // --- As in reading.h. A table that is built with its children becomes the last table. All jobs
  // with their children come from the cache, or fill it, and become the last table either way.

  Result<TablePtr> getRootTableContext(const Context& ctx, const appstate::Snapshot& app,
                                       svc::DetailsPageType page,
                                       const std::string& parent_global_id, Children children,
                                       int64_t limit = 0);
  Result<TablePtr> getTableContext(const Context& ctx, const appstate::Snapshot& app,
                                   const TableSource& source, const std::string& parent_global_id,
                                   Children children, int64_t limit = 0);
  Result<TablePtr> getRootTableForGlobalIDsContext(const Context& ctx,
                                                   const appstate::Snapshot& app,
                                                   svc::DetailsPageType page,
                                                   std::span<const std::string> global_ids,
                                                   Children children);
  Result<TablePtr> getTableForGlobalIDsContext(const Context& ctx, const appstate::Snapshot& app,
                                               const TableSource& source,
                                               std::span<const std::string> global_ids,
                                               Children children);

  // --- For work that is not a page of the user's: these leave the last table alone.

  Result<TablePtr> getFullJobsTable(const appstate::Snapshot& app);
  Result<TablePtr> getRootTableForGlobalIDsPreservingLastTable(
      const Context& ctx, const appstate::Snapshot& app, svc::DetailsPageType page,
      std::span<const std::string> global_ids, Children children) const;

  // Null until there has been one.
  TablePtr LastTable() const { return last_.Load(); }

  // Call this when the jobs have changed. A table that is being built is then not cached either.
  // While a KeepingJobsCache lives on the thread, the cached jobs stay, unless kDrop says that the
  // change is none that the save patches in.
  enum class WhileKept { kKeep, kDrop };
  void DropJobsCache(WhileKept while_kept = WhileKept::kKeep);

  // While one lives on a thread, DropJobsCache() on that thread keeps the cached jobs (a table
  // being built is still not cached). A details page that saves patches the cache itself, and the
  // changes that its save announces on the way are its own.
  class KeepingJobsCache {
   public:
    KeepingJobsCache();
    ~KeepingJobsCache();
    KeepingJobsCache(const KeepingJobsCache&) = delete;
    KeepingJobsCache& operator=(const KeepingJobsCache&) = delete;
  };

  // Applies allFeatures::updatedByGui() to the cached jobs: where they are when nobody else holds
  // them, else to a copy that replaces them. When that fails they are dropped from the cache; the
  // last table, if it was they, keeps them as far as they were patched.
  Status PatchJobsCache(const EditedFeature& parent, bool parent_saved,
                        std::span<const EditedFeature> children, const std::string& client_id);

 private:
  enum class Last { kKeep, kReplace };

  struct JobsCache {
    TablePtr table;
    std::weak_ptr<syncdbs::SyncDbs> read_from;  // Only that login is answered the table.
    uint64_t changes = 0;
  };

  Result<TablePtr> AllJobs(const Context& ctx, const appstate::Snapshot& app,
                           const TableSource& source, Last last);
  Result<TablePtr> Share(Result<allFeatures> built, Children children);

  const std::vector<TableConfig> configs_;
  task::Guarded<JobsCache> jobs_;
  task::Guarded<TablePtr> last_;
};

}  // namespace ovra::tables
