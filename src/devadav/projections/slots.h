// The arithmetic of a feature projection. All of these are pure. Private to this module.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "model/stored/db_feature.h"
#include "schema/messages/messages.h"
#include "sync/features/set_values.h"

namespace ovra::projections {

using Projection = pb::ConfigFeatureProjection;
using SumsByLabel = std::map<std::string, int64_t>;
using Updates = std::vector<syncfeatures::SetValueOptions>;

Status validateFeatureProjection(const Projection& projection);

// A source slot without a label or without a value adds nothing.
SumsByLabel featureProjectionValuesByLabel(const model::Collection& col,
                                           const model::DBFeatures& done_work,
                                           const Projection& projection);

// What must change for the target slots of a valid projection to hold the sums in order of label,
// and for the rest of them to be empty. Without any sums, nothing changes.
Updates featureProjectionUpdates(const model::Collection& col, const pb::PBValues& end_report,
                                 const SumsByLabel& sums, const Projection& projection);

}  // namespace ovra::projections
