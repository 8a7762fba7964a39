// Runs the count operations (store/counts) that an organisation has configured for a collection.
// Log lines about them begin with "COPS". Any thread may call this.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "model/stored/db_feature.h"

namespace ovra::projections {

// When any ran, it stores the feature with their results and tells the host. After a failure
// nothing is stored.
Status updateConfiguredCountOperationsForFeature(const appstate::Snapshot& app,
                                                 std::string_view collection,
                                                 model::DBFeature feature);

}  // namespace ovra::projections
