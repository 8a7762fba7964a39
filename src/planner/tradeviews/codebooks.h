// The code books that fill the choice lists of the planner app's order forms, through the trade
// client (built-in ones for organisations without the trade system), and the list of Norwegian
// municipalities through the caching proxy.
//
// Free functions given the state snapshot; threads may call them at once.
#pragma once

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "schema/messages/messages.h"

namespace ovra::tradeviews {

using planner::PlannerStatePtr;

// Without its inactive entries.
planner::ByteResult GetCodebookAssortments_JSON(const PlannerStatePtr& state);
// These three answer the trade system's JSON unchanged.
planner::ByteResult GetCodeBook_CodeBookJson(const PlannerStatePtr& state);
planner::ByteResult GetCodeBookTransport_CodeBookTransportJson(const PlannerStatePtr& state);
planner::ByteResult GetMeasurementMethods(const PlannerStatePtr& state);
planner::ByteResult GetMeasuringPoints(const PlannerStatePtr& state);

// In the service's order.
Result<pb::PBMunicipalities> GetMunicipalities(const PlannerStatePtr& state);
planner::ByteResult GetMunicipalities_PBMunicipalities(const PlannerStatePtr& state);

}  // namespace ovra::tradeviews
