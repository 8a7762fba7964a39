// The cells of a jobs list: the view model's prototype cell filled for one job, with its work
// status, title, priority and area, the extra rows from the job's child features, and the distance
// from the device. Any thread may call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/mustache/mustache.h"
#include "devadav/assignment/workers.h"
#include "devadav/documents/jobs_list.h"
#include "devadav/jobslist/candidates.h"
#include "devadav/state/col_attrs.h"
#include "devadav/state/snapshot.h"
#include "geo/geometry/geometry.h"

namespace ovra::jobslist {

inline constexpr std::string_view kLockIcon = "lock_keyhole";

// The prototype cell, parsed once for all the cells of a list.
struct CellPrototype {
  std::string text;
  mustache::Template parsed;
};
Result<CellPrototype> ParseCellPrototype(std::string text);

// `reports` holds the work statuses of the list's end reports (batchFetchWorkersForJobs), read
// once for all its cells; a job without one has none.
Result<appdoc::JobsListCell> renderJobsListCell(const appstate::Snapshot& app,
                                                const CellPrototype& prototype,
                                                const appstate::ColAttrs& job,
                                                bool several_companies,
                                                const jobsListStatusContext& context,
                                                const assignment::Assignments& reports);

struct WorkStatus {
  std::string color;
  std::string text;    // In the current language.
  std::string status;  // The end report's: "Started", "Paused", "Completed" or empty.
};
WorkStatus workStatus(const appstate::ColAttrs& job, const jobsListStatusContext& context,
                      const assignment::Assignments& reports);

// For a job without a status on the new-job picker: completed, added or available.
struct StatusFallback {
  std::string color;
  std::string text;
};
std::optional<StatusFallback> jobsListStatusFallback(const appstate::ColAttrs* job,
                                                     const jobsListStatusContext& context);

// One row for each detail and child feature that gives a value, by detail, then by child.
std::vector<appdoc::KeyValue> additionalChildCells(const appstate::Snapshot& app,
                                                   std::string_view global_id,
                                                   std::string_view collection,
                                                   std::string_view sub_collection,
                                                   const std::vector<appdoc::ChildDetail>& details);
std::optional<appdoc::KeyValue> createKeyValue(const model::Collection& child_collection,
                                               const pb::PBSlimFeature& child,
                                               const appdoc::ChildDetail& detail);

// In the plane, to the centre of the job's bounding box.
std::optional<double> distanceMetersToJob(const std::optional<geometry::Point>& position,
                                          const appstate::ColAttrs* job);
std::optional<double> distanceMetersToGeometryBoundsCenter(
    const std::optional<geometry::Point>& point, const geometry::Geometry* geometry);

// "12.3daa", "125daa"; empty for none.
std::string sumArea(const appstate::ColAttrs& job);
// The job's priority for its job type; empty for none or "0".
std::string orderPrioNum(const appstate::ColAttrs& job);

}  // namespace ovra::jobslist
