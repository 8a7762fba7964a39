// The candidate jobs of a jobs list: the job rows of the data source's collections, less those that
// job lists subtract, ordered by the planner for the new-job picker's cap, and only those the user
// may see. They are kept in the environment's jobs-list caches under everything that shapes them,
// until a sync or an action clears them. Any thread may call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "devadav/documents/item_lists.h"
#include "devadav/documents/view_model.h"
#include "devadav/jobslist/query.h"
#include "devadav/state/col_attrs.h"
#include "devadav/state/snapshot.h"

namespace ovra::jobslist {

// The new-job picker's cap on its candidates.
inline constexpr int64_t kPickerVisibleLimit = 50;

// No data source, or no sync databases, give no rows.
Result<appstate::Rows> jobsListBaseCandidates(const appstate::Snapshot& app,
                                              std::string_view view_model_name,
                                              const appdoc::DataSource* source,
                                              const jobsListQueryState& state,
                                              std::string_view argument, int64_t limit,
                                              const jobsListWorkStatusFilter& filter);

// The JSON of everything that shapes the list; empty without a data source.
std::string jobsListCandidateCacheStorageKey(std::string_view view_model_name,
                                             const appdoc::DataSource* source,
                                             std::string_view fetch_text, std::string_view argument,
                                             int64_t limit, const jobsListWorkStatusFilter& filter);

// Collection, "|", sub-collection, "|", global id: how a list's jobs and the job lists name a job.
std::string JobKey(std::string_view collection, std::string_view sub_collection,
                   std::string_view global_id);
std::string JobKey(const appstate::ColAttrs& job);

// The JobKey of each job in the list; none when the list cannot be read.
std::optional<appstate::IdSet> cacheActionMembership(const appstate::Snapshot& app,
                                                     std::string_view list);

// Which lists a cell is in: those two only for the new-job picker.
struct jobsListStatusContext {
  std::string mode;
  std::optional<appstate::IdSet> activated;
  std::optional<appstate::IdSet> completed;
};
jobsListStatusContext newJobsListStatusContext(const appstate::Snapshot& app,
                                               const appdoc::ViewModel* view_model);

// The job rows of the list's jobs in its order; a job that cannot be read is logged and skipped.
Result<appstate::Rows> keyValuesForActivatedOrders(const appstate::Snapshot& app,
                                                   std::string_view list);
// The rows, then the list's jobs that the user may see and that are not rejected.
Result<appstate::Rows> appendCachedJobs(const appstate::Snapshot& app, appstate::Rows rows,
                                        std::string_view list);
// The rows that no job of the list names by its global-id field.
Result<appstate::Rows> excludeCached(const appstate::Snapshot& app, const appstate::Rows& rows,
                                     std::string_view list);

}  // namespace ovra::jobslist
