// Where the planner keeps the trade system's stored credentials: sealed in the current caching
// proxy's key/value store, with the login's secret store.
#pragma once

#include "auth/tradeendpoints/credentials.h"
#include "base/error/error.h"
#include "planner/planner/state.h"

namespace ovra::planner {

// Fails without a caching proxy or without an authentication object, whose secret store seals
// the list. The store keeps what it needs alive; threads may share it.
Result<tradeendpoints::CredentialStore> TradeCredentials(const PlannerState& state);

}  // namespace ovra::planner
