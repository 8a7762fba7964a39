// The field-control report of a harvest: a feature of one of the organisation's two field-control
// collections (during the operation, after it), on which the upload times of its PDF are stamped.
// Any thread may call these.
#pragma once

#include <string_view>

#include "model/collection/collection.h"
#include "planner/planner/env.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

inline constexpr char kFirstPdfUploaded[] = "_firstPdfUploaded_Date";
inline constexpr char kLatestPdfUploaded[] = "_latestPdfUploaded_Date";

// A guard of the feature save: an incoming version of a field-control feature keeps the stored
// first upload time, and its latest upload time never moves back. Other collections are left
// alone; failures are logged.
void preserveExistingFieldControlPDFUploadDates(PlannerEnv& env, const PlannerStatePtr& state,
                                                std::string_view collection,
                                                std::string_view global_id,
                                                const model::Collection* col, pb::PBValues* values);

// The rule itself, on the stored and the incoming values.
Status preserveFieldControlPDFUploadDateValues(const model::Collection& col,
                                               const pb::PBValues& stored, pb::PBValues& incoming);

}  // namespace ovra::planner
