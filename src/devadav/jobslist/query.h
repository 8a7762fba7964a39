// The query by which the user narrows a jobs list: its state read into a typed form, the filter on
// the jobs' work statuses, the match of a rendered cell, and the options that the job-type and
// municipality controls offer. Plain functions of values; any thread may call them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/value.h"
#include "devadav/documents/jobs_list.h"
#include "devadav/documents/view_model.h"
#include "devadav/state/col_attrs.h"
#include "devadav/state/snapshot.h"

namespace ovra::jobslist {

inline constexpr std::string_view kWorkStatusesControl = "workStatuses";
inline constexpr std::string_view kShowActiveControl = "showActive";
inline constexpr std::string_view kSortByPriority = "priority";
inline constexpr std::string_view kSortByDistance = "distance";
inline constexpr std::string_view kNotStarted = "NotStarted";

struct jobsListQueryState {
  std::string text;  // Trimmed.
  bool showCompleted = false;
  bool showActive = false;  // Only where the query has a "showActive" control.
  bool hasWorkStatusFilter = false;
  appstate::IdSet workStatuses;  // Only those that the work-status control offers.
  appstate::IdSet jobTypes;
  appstate::IdSet municipalities;
  std::string sort{kSortByPriority};
};

// The defaults for a view model without a query.
jobsListQueryState newJobsListQueryState(const appdoc::ViewModel* view_model);

// A list of texts as it is; of a mixed list its texts, trimmed, without the empty ones.
std::vector<std::string> queryStateStrings(const Value& value);

// Which work statuses are shown. With a work-status control only those chosen; without one all
// but "Rejected", and "Completed" only when completed jobs are to be shown.
struct jobsListWorkStatusFilter {
  std::map<std::string, bool, std::less<>> include;
  bool includeOnly = false;
  std::map<std::string, bool, std::less<>> exclude;

  // A status that is unknown or empty is "NotStarted".
  bool allows(std::string_view status, bool known) const;
};
jobsListWorkStatusFilter newJobsListWorkStatusFilter(const jobsListQueryState& state);

// The rows whose status the organisation of their collection shows in the field app.
Result<appstate::Rows> filterJobsByStatus(const appstate::Snapshot& app,
                                          const appstate::Rows& rows);

// Whether the cell has a chosen municipality and job type and contains the search text. Work
// statuses are filtered among the candidates instead.
bool matchesJobsListQueryState(const jobsListQueryState& state, const appdoc::JobsListCell* cell);
std::string cellMunicipalityFilterValue(const appdoc::JobsListCell& cell);
std::string cellJobTypeFilterValue(const appdoc::JobsListCell& cell);
// By Unicode lower case; accents are not folded.
bool cellMatchesSearch(const appdoc::JobsListCell* cell, std::string_view text);

// Replaces the options of the "jobTypes" and "municipalities" controls by the values found.
void populateJobsListQueryOptions(appdoc::ViewModel* view_model,
                                  const appstate::IdSet* municipalities,
                                  const appstate::IdSet* job_types);
// Sorted without regard to case.
std::vector<std::string> sortedQueryOptionTitles(const appstate::IdSet& values);

}  // namespace ovra::jobslist
