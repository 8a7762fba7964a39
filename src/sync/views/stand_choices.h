// Offers the stands of a job as the choices of a form's stand field.
#pragma once

#include <string_view>

#include "schema/messages/messages.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::syncviews {

// Adds the stand numbers of the job's children to the choices of the field "bestand_str" in
// `feature`, and sorts those as texts. When the children in a "...Geom" collection give no choice,
// the job's children in the company's stand collection are tried. A failure is only logged. Any
// thread may call it.
void PopulateBestandStrDropDown(const syncdbs::SyncDbs& dbs, pb::PBFeature& feature,
                                std::string_view job_global_id, std::string_view child_collection);

}  // namespace ovra::syncviews
