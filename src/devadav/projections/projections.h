// A feature projection sums a job's done work by label, such as plants by plant type, into the
// numbered slots of its end report. The organisation configures them, and one that is configured
// wrongly is an error. The end report has the job's global id. Any thread may call these.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::projections {

// Stores the slots that have changed, if there is an end report.
Status updateConfiguredFeatureProjections(const appstate::Snapshot& app,
                                          std::string_view job_global_id,
                                          std::string_view job_collection,
                                          std::string_view sub_collection);

// Sets them in `end_report`, which is of the collection `col`, and stores nothing.
Status populateConfiguredFeatureProjection(const appstate::Snapshot& app,
                                           std::string_view job_global_id,
                                           std::string_view sub_collection,
                                           const model::Collection& col, pb::PBValues& end_report);

}  // namespace ovra::projections
