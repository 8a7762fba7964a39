#include "zedavudav/tables/table_store.h"

#include <utility>

namespace ovra::tables {
namespace {

thread_local int keeping_jobs_cache = 0;

}  // namespace

TableStore::KeepingJobsCache::KeepingJobsCache() { ++keeping_jobs_cache; }
TableStore::KeepingJobsCache::~KeepingJobsCache() { --keeping_jobs_cache; }

Result<TablePtr> TableStore::getRootTableContext(const Context& ctx, const appstate::Snapshot& app,
                                                 svc::DetailsPageType page,
                                                 const std::string& parent_global_id,
                                                 Children children, int64_t limit) {
  ASSIGN_OR_RETURN(const TableSource source, SourceOfPage(app, configs_, page));
  return getTableContext(ctx, app, source, parent_global_id, children, limit);
}

Result<TablePtr> TableStore::getTableContext(const Context& ctx, const appstate::Snapshot& app,
                                             const TableSource& source,
                                             const std::string& parent_global_id, Children children,
                                             int64_t limit) {
  if (IsJobCollection(source.collection) && children == Children::kWith && limit <= 0) {
    return AllJobs(ctx, app, source, Last::kReplace);
  }
  return Share(ReadTable(ctx, app, source, parent_global_id, children, limit), children);
}

Result<TablePtr> TableStore::getRootTableForGlobalIDsContext(
    const Context& ctx, const appstate::Snapshot& app, svc::DetailsPageType page,
    std::span<const std::string> global_ids, Children children) {
  ASSIGN_OR_RETURN(const TableSource source, SourceOfPage(app, configs_, page));
  return getTableForGlobalIDsContext(ctx, app, source, global_ids, children);
}

Result<TablePtr> TableStore::getTableForGlobalIDsContext(const Context& ctx,
                                                         const appstate::Snapshot& app,
                                                         const TableSource& source,
                                                         std::span<const std::string> global_ids,
                                                         Children children) {
  return Share(ReadTableForGlobalIDs(ctx, app, source, global_ids, children), children);
}

Result<TablePtr> TableStore::getFullJobsTable(const appstate::Snapshot& app) {
  ASSIGN_OR_RETURN(const TableSource source, SourceOfPage(app, configs_, svc::SilviCultureJobs));
  return AllJobs({}, app, source, Last::kKeep);
}

Result<TablePtr> TableStore::getRootTableForGlobalIDsPreservingLastTable(
    const Context& ctx, const appstate::Snapshot& app, svc::DetailsPageType page,
    std::span<const std::string> global_ids, Children children) const {
  ASSIGN_OR_RETURN(const TableSource source, SourceOfPage(app, configs_, page));
  ASSIGN_OR_RETURN(auto table, ReadTableForGlobalIDs(ctx, app, source, global_ids, children));
  return std::make_shared<const allFeatures>(std::move(table));
}

void TableStore::DropJobsCache(WhileKept while_kept) {
  TablePtr dropped;  // Freed after the lock, since that takes a while.
  const auto jobs = jobs_.Lock();
  if (keeping_jobs_cache == 0 || while_kept == WhileKept::kDrop) dropped.swap(jobs->table);
  ++jobs->changes;
}

Status TableStore::PatchJobsCache(const EditedFeature& parent, bool parent_saved,
                                  std::span<const EditedFeature> children,
                                  const std::string& client_id) {
  TablePtr before;
  const auto jobs = jobs_.Lock();
  before.swap(jobs->table);
  ++jobs->changes;
  if (!before) return {};
  bool was_last = false;
  last_.With([&](TablePtr& last) {
    if (last != before) return;
    last.reset();
    was_last = true;
  });
  // Out of both places, a table that nobody else holds can no longer be handed out, so it may
  // change where it is instead of being copied: that is thousands of jobs.
  std::shared_ptr<allFeatures> patched =
      before.use_count() == 1 ? std::const_pointer_cast<allFeatures>(std::move(before))
                              : std::make_shared<allFeatures>(*before);
  const Status done = patched->updatedByGui(parent, parent_saved, children, client_id);
  // A table that may lack some of the save is not cached, but the user's page keeps its rows,
  // which hold no more than what was stored.
  if (done) jobs->table = patched;
  if (was_last) {
    last_.With([&](TablePtr& last) {
      if (!last) last = patched;
    });
  }
  return done;
}

Result<TablePtr> TableStore::AllJobs(const Context& ctx, const appstate::Snapshot& app,
                                     const TableSource& source, Last last) {
  const syncdbs::SyncDbsPtr& dbs = app.login().SyncDbs;
  const JobsCache before = jobs_.Load();
  if (before.table && before.table->col->Name == source.collection && dbs &&
      before.read_from.lock() == dbs) {
    // The list shows these rows now, whoever filled the cache, and the job page reads them.
    if (last == Last::kReplace) last_.Store(before.table);
    return before.table;
  }

  ASSIGN_OR_RETURN(
      auto read, ReadTable(ctx, app, source, "", Children::kWith, store::kNoLimit, Rows::kCompact));
  // Not made const, so that PatchJobsCache() may change it once nobody else holds it.
  const TablePtr table = std::make_shared<allFeatures>(std::move(read));
  if (last == Last::kReplace) last_.Store(table);
  jobs_.With([&](JobsCache& jobs) {
    if (jobs.changes == before.changes) jobs = {table, dbs, before.changes};
  });
  return table;
}

Result<TablePtr> TableStore::Share(Result<allFeatures> built, Children children) {
  RETURN_IF_ERROR(built);
  const auto table = std::make_shared<const allFeatures>(*std::move(built));
  if (children == Children::kWith) last_.Store(table);
  return table;
}

}  // namespace ovra::tables
