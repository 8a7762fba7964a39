// Keeps the attributes of done work that follow from its stand's control counts up to date: how
// many are required, how many are missing, the mean height of the cleared trees, and whatever the
// organisation has computed from them (from_counts.h). Any thread may call these.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::donework {

// Sets them in `feature`, and stores nothing. A feature of any collection but done work is left as
// it is. The first does nothing without a current job, and counts for the job and job type that the
// done work names, or for the current job's when it names none.
Status updateDoneWorkControlCountFields(const appstate::Snapshot& app, std::string_view collection,
                                        pb::PBFeature& feature);
Status updateDoneWorkControlCountFieldsForContext(const appstate::Snapshot& app,
                                                  std::string_view collection,
                                                  pb::PBFeature& feature,
                                                  std::string_view job_global_id,
                                                  std::string_view geom_collection);

// To be called with every feature that has been saved. When it is a count from which the
// organisation computes done work, its stand's is updated and stored. Failures are only logged.
void recalculateDoneWorkIfCountCollection(const appstate::Snapshot& app,
                                          const model::Collection& col, const pb::PBValues& saved);

}  // namespace ovra::donework
