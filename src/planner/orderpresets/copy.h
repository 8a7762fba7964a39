// Copying the planner's data of one local purchase order to another: its additional fields and
// the fields of its environment feature (of the app feature "Miljø"). The target keeps its own
// sign state, so that a copy never shows as signed nor shares the source's signing envelope.
//
// Free functions over the planner's env and a state snapshot; threads may call them at once.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "planner/planner/env.h"

namespace ovra::orderpresets {

using planner::PlannerEnv;
using planner::PlannerStatePtr;

// Stops at the first failure; the additional fields stay copied when the environment feature then
// fails.
Status CopyPurchaseOrderData(PlannerEnv& env, const PlannerStatePtr& state,
                             std::string_view from_head_id, std::string_view to_head_id);
// Nothing is copied of the silviculture data.
Status CopySkogkulturData(PlannerEnv& env, const PlannerStatePtr& state,
                          std::string_view from_head_id, std::string_view to_head_id);

}  // namespace ovra::orderpresets
