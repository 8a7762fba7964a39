// Whether an order's timber is all reported delivered to the road, marking it so, pickup location
// by pickup location, and the order's key figures, from the local order and the trade client.
//
// Free functions given the state snapshot; threads may call them at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/value/record.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::tradeviews {

using planner::PlannerEnv;
using planner::PlannerStatePtr;

struct EverythingDeliveredToRoad {
  bool IsEverythingDeliveredToRoadFlagSet = false;
  bool ShouldShowEverythingDeliveredToRoadSwitch = false;
  std::string UserMessage;
  std::string UserErrMsg;
};
RECORD(EverythingDeliveredToRoad) = {
    FIELD(IsEverythingDeliveredToRoadFlagSet, "isEverythingDeliveredToRoadFlagSet"),
    FIELD(ShouldShowEverythingDeliveredToRoadSwitch, "shouldShowEverythingDeliveredToRoadSwitch"),
    FIELD(UserMessage, "userMessage", kOmitEmpty),
    FIELD(UserErrMsg, "userErrMsg", kOmitEmpty),
};

// Never fails: what went wrong is in "userErrMsg".
std::string CheckIsEverythingDeliveredToRoadJSON(PlannerEnv& env, const PlannerStatePtr& state,
                                                 std::string_view head_id);
// Locations marked before a failure stay marked.
Status MarkEverythingDeliveredToRoad(PlannerEnv& env, const PlannerStatePtr& state,
                                     std::string_view head_id);
// The key-figures table; the empty one for an order that the trade client does not know.
planner::ByteResult KeyFiguresVM_JSON(PlannerEnv& env, const PlannerStatePtr& state,
                                      std::string_view head_id);

// {"title": "", "values": [[]], "updated": 0}.
std::string EmptyKeyFiguresVM();

}  // namespace ovra::tradeviews
