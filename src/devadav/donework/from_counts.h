// An organisation may have attributes of done work computed rather than typed in: each is the mean
// of one attribute over the stand's control counts, per decare where those were made in circular
// plots. Log lines about it begin with "DWFC". Any thread may call these.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"
#include "sync/features/search.h"

namespace ovra::donework {

inline constexpr std::string_view kRequiredControlCounts = "requiredControlCounts";
inline constexpr std::string_view kMissingControlCounts = "missingControlCounts";

// Sets them in `done_work`, whose number of missing counts must be up to date: unless the
// configuration says otherwise, nothing is computed while counts are missing.
Status setDoneWorkFieldsBasedOnCounts(const appstate::Snapshot& app, const model::Collection& col,
                                      pb::PBValues& done_work, std::string_view job_global_id,
                                      std::string_view sub_collection);

// The computation itself, over the counts of one stand. A count that cannot be used is logged and
// left out, and an attribute for which none can stays as it is.
Status computeAndSetDoneWorkFields(const model::Collection& col, pb::PBValues& done_work,
                                   const syncfeatures::CollectionResult& counts,
                                   const pb::ConfigDoneWorkFromCountsConfig& entry);

}  // namespace ovra::donework
