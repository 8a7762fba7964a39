// The planner's map of a timber purchase order: the organisation's map around the order's features
// or its property, filtered to the order, with the sensitive species, the GPS-track collection and
// the user's map settings. Without a head id it is a super user's map of every order.
#pragma once

#include <cstdint>
#include <string>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "planner/planner/state.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

// Fails only without an organisation configuration or a caching proxy; whatever else is missing is
// logged and left out. Without a head id the organisation of the setting
// planner.defaultExtentOrgNum opens on its built-in 6 km square. Threads may call this at once.
Result<pb::PBMapViewModel> MapViewModel(PlannerEnv& env, const PlannerStatePtr& state,
                                        const std::string& head_id, const std::string& knr,
                                        int64_t gnr, int64_t bnr);

// The encoded model, or the failure "Innlasting av kartmodell feilet".
ByteResult MapViewModelIO_PBMapViewModel(PlannerEnv& env, const PlannerStatePtr& state,
                                         const std::string& head_id, const std::string& knr,
                                         int64_t gnr, int64_t bnr);

// Filters the layers of the collections that index "_headId" to the order; an empty id filters
// nothing.
void considerAddingDefinitionExpressionsIO(const PlannerState& state, pb::PBMapViewModel& map,
                                           const std::string& head_id);

}  // namespace ovra::planner
