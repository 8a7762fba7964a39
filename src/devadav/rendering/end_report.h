// The end report of the job that a screen shows, read once for the whole screen. Any thread may
// call these.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "devadav/documents/intent.h"
#include "devadav/documents/job_menu.h"
#include "devadav/jobs/work_status.h"
#include "devadav/state/snapshot.h"
#include "model/collection/collection.h"
#include "model/collection/value_texts.h"

namespace ovra::rendering {

struct SluttrapportSnapshot {
  std::optional<pb::PBFeature> Feature;  // None when the job has no end report yet.
  model::CollectionPtr Coll;
  std::string WorkStatus;  // Empty without an end report.
};

// None, without error, for a destination whose collection has no company prefix. What it finds,
// nothing included, goes to the work-status cache.
Result<std::optional<SluttrapportSnapshot>> loadSluttrapportSnapshot(
    const appstate::Snapshot& app, const appdoc::Destination* destination);

// The end report's attributes as display texts; none when there is no end report.
std::optional<model::AttributeTexts> sluttrapport(const appstate::Snapshot& app,
                                                  const appdoc::Destination& destination,
                                                  const SluttrapportSnapshot* snapshot);

// "workStatus_CurrentValue" and "workStatus_NewValue"; none when the end report cannot be read.
std::optional<model::AttributeTexts> customMappings(const appstate::Snapshot& app,
                                                    const appdoc::Destination& destination,
                                                    const SluttrapportSnapshot* snapshot);

// The list with the job's status selected.
std::vector<appdoc::JobStatusTypes> populateCurrentWorkStatus(
    const appstate::Snapshot& app, const appdoc::Destination& destination,
    const std::vector<appdoc::JobStatusTypes>& statuses, const SluttrapportSnapshot* snapshot);

jobs::WorkStatusPresentation jobWorkStatusPresentation(const appstate::Snapshot& app,
                                                       const appdoc::Destination* destination,
                                                       const SluttrapportSnapshot* snapshot);

}  // namespace ovra::rendering
