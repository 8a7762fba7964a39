// The admin application's list pages: the jobs with their search, the plant storage places, and the
// changes of their counts. It owns what is kept between requests, and keeps that current.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/oqtime/time.h"
#include "base/task/guarded.h"
#include "devadav/state/observer.h"
#include "devadav/state/snapshot.h"
#include "schema/wire/pieces.h"
#include "zedavudav/contractornames/name_cache.h"
#include "zedavudav/search/search_index.h"
#include "zedavudav/tables/response.h"
#include "zedavudav/tables/table_store.h"

namespace ovra::lists {

// Threads may share it. Make it the core's observer, or it does not learn what sync brings in.
// Destruction waits for its background work.
class ListPages final : public appstate::Observer {
 public:
  ListPages(const appstate::EnvironmentPtr& env, std::vector<tables::TableConfig> configs);

  // On the jobs page a search text, or else a time above 0, narrows the rows.
  Result<svc::TableResponse> GetTableWithContext(const Context& ctx, const appstate::Snapshot& app,
                                                 const svc::TableRequest& request);
  Result<svc::TableResponse> GetTable(const appstate::Snapshot& app,
                                      const svc::TableRequest& request) {
    return GetTableWithContext({}, app, request);
  }
  // The same table encoded, as the host gets it: the rows are encoded as they are made, and no
  // message of the whole table is built.
  Result<wire::Encoded<svc::TableResponse>> GetEncodedTableWithContext(
      const Context& ctx, const appstate::Snapshot& app, const svc::TableRequest& request);

  svc::TableSearchIndexStatus GetVozuVaroraJobSearchIndexStatus() const { return index_->Status(); }

  // Sends the host an event. One that tells of a changed collection is first taken in here.
  void PassCallback(const appstate::Snapshot& app, const pb::PBCallback& event);
  // The same for the core's announcement of a change.
  void SyncCollectionUpdated(const appstate::Snapshot& app, const std::string& collection,
                             const std::vector<std::string>& updated_global_ids,
                             const std::vector<std::string>& deleted_global_ids);

  void CollectionChanged(const std::string& collection,
                         const std::vector<std::string>& updated_global_ids,
                         const std::vector<std::string>& deleted_global_ids) override;
  void LoginReplaced() override;
  // Records written beside a save, which the save does not patch into the cached jobs: as
  // CollectionChanged(), but the cache goes also while a details save keeps it.
  void WrittenBeside(const std::string& collection,
                     const std::vector<std::string>& updated_global_ids,
                     const std::vector<std::string>& deleted_global_ids);

  tables::TableStore& tables() { return tables_; }
  contractornames::contractorNameCache& contractors() { return contractors_; }

 private:
  // What both forms of GetTable share, around `make`, which shows the table that was asked for.
  template <class Table>
  Result<Table> Answer(const Context& ctx, const appstate::Snapshot& app,
                       const svc::TableRequest& request,
                       const std::function<Result<Table>(const tables::allFeatures&)>& make);
  Result<tables::TablePtr> SearchedJobs(const Context& ctx, const appstate::Snapshot& app,
                                        const std::string& query);
  Result<tables::TablePtr> JobsSince(const Context& ctx, const appstate::Snapshot& app,
                                     double unix_seconds);
  Result<tables::TablePtr> RequestedTable(const Context& ctx, const appstate::Snapshot& app,
                                          const svc::TableRequest& request);
  jobsearch::JobSourcePtr SearchSource(const appstate::Snapshot& app);
  tables::LateNamesHook MarkLateNames() const;
  // A job's next start, which its texts show, is another once that season has begun.
  void MarkStartsThatHaveBegun(const appstate::Snapshot& app);
  void Changed(const std::string& collection, const std::vector<std::string>& updated_global_ids,
               const std::vector<std::string>& deleted_global_ids,
               tables::TableStore::WhileKept while_kept);

  // Weak, because the environment holds its observer.
  const std::weak_ptr<appstate::Environment> env_;
  tables::TableStore tables_;
  contractornames::contractorNameCache contractors_;
  // Its builds use the two above. Names that come late mark it through a weak pointer, since their
  // lookups may outlast it.
  const std::shared_ptr<jobsearch::vozuVaroraJobSearchIndexType> index_ =
      std::make_shared<jobsearch::vozuVaroraJobSearchIndexType>();
  // Until then the texts show the next start that the table shows.
  task::Guarded<Time> next_season_start_;
};

}  // namespace ovra::lists
