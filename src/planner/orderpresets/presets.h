// The organisation's preset purchase orders: named defaults for the buyer, the seller,
// certification and a few additional fields of a new order, read from the configuration with the
// logged-in buyer's e-mail filled in, listed by name and applied to an order being edited. A
// preset only sets: a field that it leaves empty, false or 0 keeps the order's value.
//
// Free functions over the planner's env and a state snapshot; threads may call them at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "rireroro/purchaseorder/purchase_order.h"

namespace ovra::orderpresets {

using planner::PlannerEnv;
using planner::PlannerStatePtr;

// The configuration's texts may hold the Mustache tag of this variable, which becomes the e-mail
// of the trade client's login.
inline constexpr std::string_view kTokenEmailVariable = "token_email";

struct OrderPreset {
  purchaseorder::SDPurchaseOrder Order;
  std::string Alias;  // Its name, which the user sees.
};
RECORD(OrderPreset) = {
    EMBED(Order),
    FIELD(Alias, "alias"),
};

// The JSON of the configuration's presets as configured; "null" when there are none.
planner::ByteResult GetPurchaseOrderPresets(PlannerEnv& env, const PlannerStatePtr& state);
// The JSON list of the names of the presets for the seller, in configuration order; every name
// for an empty seller.
planner::ByteResult GetOrderPresetNames(PlannerEnv& env, const PlannerStatePtr& state,
                                        std::string_view seller_org_num);
// The order's JSON with the preset's non-empty values; unchanged for a name no preset has.
planner::ByteResult ApplyPreset(PlannerEnv& env, const PlannerStatePtr& state,
                                std::string_view preset_name, std::string_view order);

// The presets, rendered with the e-mail of the trade client's login (left empty without one).
// None without a configuration of them.
Result<std::vector<OrderPreset>> getOrderPresets(PlannerEnv& env, const PlannerStatePtr& state);
// The first whose name is `name` without regard to case.
Result<std::optional<OrderPreset>> getOrderPreset(PlannerEnv& env, const PlannerStatePtr& state,
                                                  std::string_view name);

// Puts each JSON member of the source that is not null, false, 0, "", "0" or "false" in the
// target's place of the same key, whole.
Status copyNonEmptyFields(ConstRef source, Ref target, std::string_view preset_name);

}  // namespace ovra::orderpresets
