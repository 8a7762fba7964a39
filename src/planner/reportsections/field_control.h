// The answers of the two forms that the field app fills for a timber purchase order, shaped for
// the harvest documents: the pre-notice, and the field controls during the operation ("Drift")
// and after it ("Avsluttet"). Each is the feature whose global id is the order's head id. Nothing
// here fails a document. Any thread may call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/value.h"
#include "planner/planner/env.h"

namespace ovra::planner {

// The pre-notice's values readied for templates; none when the order has no pre-notice.
Result<std::optional<ValueMap>> foreVarReportMap(PlannerEnv& env, const PlannerStatePtr& state,
                                                 std::string_view head_id);

// "Drift" gives the organisation's collection for the field control during the operation; any
// other text, logged unless it is "Avsluttet", the one after it.
std::string fieldControlCollection(const PlannerStatePtr& state, std::string_view control_type);

// False without an organisation configuration, and for an empty name.
bool isFieldControlCollection(const PlannerStatePtr& state, std::string_view collection);

// The rows of the order's field control of that type, each a map of its field's description and
// "value" readied for templates; none when it cannot be read.
std::optional<std::vector<ValueMap>> fieldControlReportMap(PlannerEnv& env,
                                                           const PlannerStatePtr& state,
                                                           std::string_view head_id,
                                                           std::string_view control_type);

}  // namespace ovra::planner
