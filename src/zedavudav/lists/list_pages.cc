/*
 * Answers table requests and keeps the search index and the cached job tables in step with changes
 * to the data. Both public table calls go through Answer and RequestedTable, which choose between
 * a search, the jobs modified since a time, and the full table. Changes arrive through
 * PassCallback or through Changed; if the collection affects jobs, they are marked in the index
 * and then the jobs cache is dropped. Searches and index builds read jobs through a source that
 * holds its own snapshot of the login.
 */
#include "zedavudav/lists/list_pages.h"

#include <utility>

#include "auth/organisations/administration.h"
#include "base/log/log.h"
#include "base/task/timer.h"
#include "base/text/oqstring.h"
#include "base/text/strings.h"
#include "devadav/hooks/collection_events.h"
#include "schema/json/message_json.h"
#include "zedavudav/lists/job_changes.h"
#include "zedavudav/tables/measures.h"
#include "zedavudav/tables/response.h"

namespace ovra::lists {
namespace {

using contractornames::contractorNameCache;
using jobsearch::GlobalIds;
using tables::Children;
using tables::TablePtr;

// The returned function shares ownership of auth, so it can be called long after this one has
// returned. A failed lookup is passed on as an error and not as an empty name.
contractorNameCache::Fetch ContractorLookup(std::shared_ptr<auth::Auth> auth) {
  return [auth = std::move(auth)](const std::string& org_num) -> Result<std::string> {
    ASSIGN_OR_RETURN(const pb::PBOrganization org, auth::LookupContractorOrg(*auth, org_num));
    return org.name();
  };
}

// The jobs of one login, as the jobs page shows them.
class ShownJobs final : public jobsearch::JobSource {
 public:
  // The snapshot is held by value but the table store and the contractor cache by reference, so
  // both must outlive any source that an index build still uses.
  ShownJobs(appstate::Snapshot app, tables::TableStore& tables, contractorNameCache& contractors,
            tables::LateNamesHook on_late_names)
      : app_(std::move(app)),
        tables_(tables),
        contractors_(contractors),
        on_late_names_(std::move(on_late_names)) {}

  Result<GlobalIds> AllJobs(const Context& ctx) const override {
    return tables::raravadadedGlobalIDsContext(ctx, app_);
  }

  // The user's last table stays: a build in the background must not replace what a page shows.
  Result<svc::TableResponse> Rows(const Context& ctx,
                                  std::span<const std::string> jobs) const override {
    ASSIGN_OR_RETURN(const TablePtr table,
                     tables_.getRootTableForGlobalIDsPreservingLastTable(
                         ctx, app_, svc::SilviCultureJobs, jobs, Children::kWith));
    return tables::toTableResponseSilviCultureJobsContext(ctx, app_, contractors_, *table,
                                                          on_late_names_);
  }

 private:
  const appstate::Snapshot app_;
  tables::TableStore& tables_;
  contractorNameCache& contractors_;
  const tables::LateNamesHook on_late_names_;
};

// What the user searched for is most often a forest owner's name: the log shows its size alone.
svc::TableRequest ForLog(const svc::TableRequest& request) {
  svc::TableRequest logged = request;
  if (!logged.searchquery().empty()) {
    logged.set_searchquery(text::TextSizeForLog(request.searchquery()));
  }
  return logged;
}

// The message of the jobs table, or the frame around its encoded rows.
svc::TableResponse& FrameOf(svc::TableResponse& table) { return table; }
// The two overloads let Answer, a template, set the index status on either kind of table.
svc::TableResponse& FrameOf(tables::EncodedTable& table) { return table.frame; }

}  // namespace

ListPages::ListPages(const appstate::EnvironmentPtr& env, std::vector<tables::TableConfig> configs)
    : env_(env),
      tables_(std::move(configs)),
      contractors_(env->clock, ContractorLookup(env->Auth)),
      next_season_start_(tables::NextSeasonStart(env->clock.Now())) {}

template <class Table>
Result<Table> ListPages::Answer(
    const Context& ctx, const appstate::Snapshot& app, const svc::TableRequest& request,
    const std::function<Result<Table>(const tables::allFeatures&)>& make) {
  JSONDump(ForLog(request), "GetTable");
  const task::Timer timer("getTable");
  // On an error ASSIGN_OR_RETURN leaves only this lambda, so the timer below reports failed
  // requests too.
  const auto answer = [&]() -> Result<Table> {
    ASSIGN_OR_RETURN(const TablePtr table, RequestedTable(ctx, app, request));
    return make(*table);
  };
  Result<Table> response = answer();
  // Read after the table is made, so it can reflect an index build that the request itself has
  // started.
  if (response && request.pagetype() == svc::SilviCultureJobs) {
    *FrameOf(*response).mutable_searchindexstatus() = index_->Status();
  }
  timer.Inform();
  return response;
}

Result<svc::TableResponse> ListPages::GetTableWithContext(const Context& ctx,
                                                          const appstate::Snapshot& app,
                                                          const svc::TableRequest& request) {
  return Answer<svc::TableResponse>(ctx, app, request, [&](const tables::allFeatures& table) {
    return tables::toTableResponseContext(ctx, app, contractors_, table, request.pagetype(),
                                          MarkLateNames());
  });
}

Result<wire::Encoded<svc::TableResponse>> ListPages::GetEncodedTableWithContext(
    const Context& ctx, const appstate::Snapshot& app, const svc::TableRequest& request) {
  ASSIGN_OR_RETURN(
      tables::EncodedTable table,
      Answer<tables::EncodedTable>(ctx, app, request, [&](const tables::allFeatures& jobs) {
        return tables::toEncodedTableContext(ctx, app, contractors_, jobs, request.pagetype(),
                                             MarkLateNames());
      }));
  // Answer has by now put the index status in the frame, which must happen before encoding.
  return tables::Encode(std::move(table));
}

// For the jobs page a search goes before a time: with both given, the time is ignored. A query of
// blanks alone counts as no search. Other pages go straight to the table store.
Result<TablePtr> ListPages::RequestedTable(const Context& ctx, const appstate::Snapshot& app,
                                           const svc::TableRequest& request) {
  if (request.pagetype() == svc::SilviCultureJobs) {
    // Goes first, so that a search in the same request finds the outdated texts already marked.
    MarkStartsThatHaveBegun(app);
    if (!text::IsBlank(request.searchquery())) return SearchedJobs(ctx, app, request.searchquery());
    // Started in the background so the list need not wait for it. A search has returned by now and
    // brings its own source to the index.
    index_->EnsureBuiltAsync(SearchSource(app));
    if (request.sinceunixseconds() > 0) return JobsSince(ctx, app, request.sinceunixseconds());
  }
  // A request cancelled by now is spared the work of the full table.
  RETURN_IF_ERROR(ctx.Err());
  ASSIGN_OR_RETURN(TablePtr table,
                   tables_.getRootTableContext(ctx, app, request.pagetype(),
                                               request.jobid().globalid(), Children::kWith));
  log::Debugf("GetTable all features for col %v has %v features", table->col->Name,
              table->features.size());
  return table;
}

Result<TablePtr> ListPages::SearchedJobs(const Context& ctx, const appstate::Snapshot& app,
                                         const std::string& query) {
  const jobsearch::JobSourcePtr source = SearchSource(app);
  ASSIGN_OR_RETURN(const GlobalIds all, source->AllJobs(ctx));
  ASSIGN_OR_RETURN(const GlobalIds matches, index_->SearchContext(ctx, source, query, all));
  ASSIGN_OR_RETURN(TablePtr table, tables_.getRootTableForGlobalIDsContext(
                                       ctx, app, svc::SilviCultureJobs, matches, Children::kWith));
  log::Debugf("GetTable search %v gave %d rows", text::TextSizeForLog(query),
              table->features.size());
  return table;
}

Result<TablePtr> ListPages::JobsSince(const Context& ctx, const appstate::Snapshot& app,
                                      double unix_seconds) {
  ASSIGN_OR_RETURN(const GlobalIds ids,
                   tables::raravadadedGlobalIDsModifiedSinceContext(ctx, app, unix_seconds));
  ASSIGN_OR_RETURN(TablePtr table, tables_.getRootTableForGlobalIDsContext(
                                       ctx, app, svc::SilviCultureJobs, ids, Children::kWith));
  log::Debugf("GetTable since %v gave %d rows", unix_seconds, table->features.size());
  return table;
}

// Shared ownership lets an index build go on with the source after the request that made it has
// ended.
jobsearch::JobSourcePtr ListPages::SearchSource(const appstate::Snapshot& app) {
  return std::make_shared<ShownJobs>(app, tables_, contractors_, MarkLateNames());
}

// A text that was made without a contractor's name is made again at the next search.
tables::LateNamesHook ListPages::MarkLateNames() const {
  // The weak pointer keeps the hook from prolonging the index's life; names that arrive after the
  // index is gone mark nothing.
  return [index = std::weak_ptr(index_)](const GlobalIds& jobs) {
    if (const auto alive = index.lock()) alive->markIndexedParentsDirty(jobs);
  };
}

// Test and update sit in one With call, so a start is acted on once. With a start at 12:00, a call
// at 11:59 does nothing, one at 12:01 marks all indexed jobs and moves on to the next start, and
// one at 12:02 again does nothing.
void ListPages::MarkStartsThatHaveBegun(const appstate::Snapshot& app) {
  const Time now = app.clock().Now();
  const bool begun = next_season_start_.With([&](Time& next) {
    if (now < next) return false;
    next = tables::NextSeasonStart(now);
    return true;
  });
  if (begun) index_->markAllIndexedParentsDirty();
}

void ListPages::PassCallback(const appstate::Snapshot& app, const pb::PBCallback& event) {
  const pb::PBSyncCollectionUpdate& update = event.synccollectionupdate();
  if (event.has_synccollectionupdate() && CollectionAffectsIndex(app, update.collectionname())) {
    const GlobalIds updated(update.updatedids().begin(), update.updatedids().end());
    const GlobalIds deleted(update.deletedids().begin(), update.deletedids().end());
    MarkCollectionUpdated(app, *index_, update.collectionname(), updated, deleted);
    // An event can give counts without ids. With 3 updates, no updated ids and one deleted id,
    // MarkCollectionUpdated would know only of the deleted one, so all jobs are marked here.
    const bool lacks_ids = (update.numupdates() > 0 && updated.empty()) ||
                           (update.numdeletes() > 0 && deleted.empty());
    if (lacks_ids) index_->markAllIndexedParentsDirty();
    tables_.DropJobsCache();
  }
  // Events are passed on whether or not they concern jobs, and only after the cache is dropped, so
  // that a listener asking for the table then is not answered from before the change.
  app.env().events.PassCallback(event);
}

void ListPages::SyncCollectionUpdated(const appstate::Snapshot& app, const std::string& collection,
                                      const GlobalIds& updated_global_ids,
                                      const GlobalIds& deleted_global_ids) {
  // The core calls CollectionChanged() before it tells the host.
  apphooks::SyncCollectionUpdated(app, collection, updated_global_ids, deleted_global_ids);
}

void ListPages::CollectionChanged(const std::string& collection,
                                  const GlobalIds& updated_global_ids,
                                  const GlobalIds& deleted_global_ids) {
  Changed(collection, updated_global_ids, deleted_global_ids, tables::TableStore::WhileKept::kKeep);
}

// Marks the index as CollectionChanged does; the two differ only in what they tell the table store
// about kept tables.
void ListPages::WrittenBeside(const std::string& collection, const GlobalIds& updated_global_ids,
                              const GlobalIds& deleted_global_ids) {
  Changed(collection, updated_global_ids, deleted_global_ids, tables::TableStore::WhileKept::kDrop);
}

void ListPages::Changed(const std::string& collection, const GlobalIds& updated_global_ids,
                        const GlobalIds& deleted_global_ids,
                        tables::TableStore::WhileKept while_kept) {
  // The environment is held weakly, so a change reported after it is gone does nothing. The
  // snapshot then takes over the locked pointer and keeps the environment alive for the rest of
  // the call.
  appstate::EnvironmentPtr env = env_.lock();
  if (!env) return;
  const appstate::Snapshot app(std::move(env));
  if (!CollectionAffectsIndex(app, collection)) return;
  MarkCollectionUpdated(app, *index_, collection, updated_global_ids, deleted_global_ids);
  tables_.DropJobsCache(while_kept);
}

// The texts are of the jobs of the login before, and another organisation has other jobs.
void ListPages::LoginReplaced() {
  index_->Reset();
  // Cached tables are of the former login too, so emptying the index alone would not be enough.
  tables_.DropJobsCache();
}

}  // namespace ovra::lists
