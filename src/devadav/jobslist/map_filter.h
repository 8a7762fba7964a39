// The map filter that a jobs list drives: the map shows the jobs that the list shows. The list of
// active jobs also shows every job that the new-job picker offers for the same query, a set that is
// built in the background, shared by equal requests, kept in the jobs-list caches, and published
// only while its request is still the newest for the filter. Any thread may call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "devadav/documents/view_model.h"
#include "devadav/jobslist/query.h"
#include "devadav/state/col_attrs.h"
#include "devadav/state/snapshot.h"

namespace ovra::jobslist {

inline constexpr std::string_view kActiveJobsMode = "activeJobs";
inline constexpr std::string_view kPickerViewModel = "addNewJobList";

// Publishes the list's jobs for the filter; for the active list, the larger set once it is built,
// which `build` may then do on the caller's thread instead of in the background.
void updateMapFilterForJobsList(const appstate::Snapshot& app, std::string_view filter_name,
                                const appdoc::ViewModel* view_model,
                                const jobsListQueryState& state, std::string_view argument,
                                const appstate::Rows& jobs);

// Builds the set for the key, caches it, and publishes it when the key is still the newest.
void buildMapFilterForJobsListAsync(const appstate::Snapshot& app, std::string filter_name,
                                    std::string key, std::string view_model_name,
                                    appstate::Rows jobs, std::string argument,
                                    jobsListQueryState state);

// The given jobs; for the active list followed by the picker's jobs for the query, each once.
Result<appstate::Rows> mapFilterValuesForJobsList(const appstate::Snapshot& app,
                                                  const appdoc::ViewModel* view_model,
                                                  const jobsListQueryState& state,
                                                  const appstate::Rows& jobs,
                                                  std::string_view argument);
// The new-job picker's jobs that match the query.
Result<appstate::Rows> jobsListAvailableValuesForMap(const appstate::Snapshot& app,
                                                     const jobsListQueryState& state,
                                                     std::string_view argument);

// Empty without a name or a view model. Neither the sort nor showActive is part of it.
std::string jobsListMapFilterCacheStorageKey(std::string_view filter_name,
                                             const appdoc::ViewModel* view_model,
                                             const jobsListQueryState& state,
                                             std::string_view argument, const appstate::Rows& jobs);

// Each job once, by collection, sub-collection and global id; the first stays.
appstate::Rows UniqueJobs(const appstate::Rows& rows);

}  // namespace ovra::jobslist
