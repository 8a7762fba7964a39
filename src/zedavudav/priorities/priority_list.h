// The order in which a contractor is to do its jobs of one type. It is stored, as JSON, on the
// contractor's feature in a synced collection. Any thread may call these.
#pragma once

#include <string>
#include <vector>

#include "devadav/state/snapshot.h"
#include "zedavudav/tables/all_features.h"

namespace ovra::priorities {

using JobIds = std::vector<svc::JobId>;

// Equal for equal ids: the three texts, joined by "|".
std::string JobKey(const svc::JobId& job);

bool IsValid(const svc::JobType& type);

// The stored list without the jobs that are done or archived, followed by the contractor's open
// jobs that it lacks. `all_jobs` is the full jobs table.
Result<JobIds> getPrioJobsForTable(const appstate::Snapshot& app, const std::string& org_num,
                                   const svc::JobType& type, const tables::allFeatures& all_jobs);

// Stores the list, followed by the archived jobs of the list that it replaces.
Status setPrioJobs(const appstate::Snapshot& app, const std::string& org_num, JobIds jobs,
                   const svc::JobType& type, const tables::allFeatures& all_jobs);

}  // namespace ovra::priorities
