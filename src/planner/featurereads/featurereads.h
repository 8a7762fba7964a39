// Reads of the features of one order (a head id), for the purchase-order and harvest-document
// code. Any thread may call these.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "model/stored/db_feature.h"
#include "planner/planner/env.h"

namespace ovra::planner {

struct OrderFeatures {
  model::CollectionPtr Coll;  // Never null.
  model::DBFeatures Features;
};

// The features of the collection whose indexed "_headId" is the head id.
Result<OrderFeatures> featuresForCollection(PlannerEnv& env, const PlannerStatePtr& state,
                                            std::string_view collection, std::string_view head_id);

// How the order's timber is felled, from the largest feature of its "Tømmerdrift" collection: 2 for
// thinning, 4 for a change of land use, else 1; 0 when the order has no such features.
int64_t loggingTypeFromActions(PlannerEnv& env, const PlannerStatePtr& state,
                               std::string_view head_id);

}  // namespace ovra::planner
