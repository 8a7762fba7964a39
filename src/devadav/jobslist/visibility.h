// Which jobs of a list the user may see, by the assignments and work statuses in the jobs' end
// reports. Any thread may call these; they keep nothing.
#pragma once

#include <optional>

#include "devadav/assignment/workers.h"
#include "devadav/jobslist/query.h"
#include "devadav/state/col_attrs.h"
#include "devadav/state/snapshot.h"

namespace ovra::jobslist {

// Rows are read this many at a time while a limit is not yet met.
inline constexpr size_t kVisibilityBatch = 100;

// The visible rows in their order, at most `limit` of them when it is above 0. Without a filter
// only rejected jobs are left out. The user's records are read fresh with `refresh_from_web`.
appstate::Rows removeJobsUserShouldNotSee(const appstate::Snapshot& app, const appstate::Rows& rows,
                                          bool refresh_from_web, int64_t limit,
                                          const std::optional<jobsListWorkStatusFilter>& filter);

// The rows, up to the limit when it is above 0, that the user sees and whose status passes. A row
// without a global id is always kept.
appstate::Rows visibleJobsForUser(std::span<const appstate::Row> rows, const pb::PBUser* user,
                                  const pb::PBOvraloggUser* me,
                                  const assignment::Assignments& assignments,
                                  const jobsListWorkStatusFilter& filter, int64_t limit);

// The assignments of the rows, each company's end reports read at once. What cannot be read is
// logged and left out.
assignment::Assignments batchFetchWorkersForJobs(const appstate::Snapshot& app,
                                                 std::span<const appstate::Row> rows);

}  // namespace ovra::jobslist
