// The planner's trade client. It is made when the trade system takes a login for the current
// organisation, and again at each set-up from the login stored for it; each set-up first drops
// the client of the earlier login or organisation. An organisation without the trade system gets
// the library's own client, made at each set-up for the signed-in user.
//
// Called from the set-up and login paths, which do not run in parallel with each other.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "planner/account/login.h"
#include "planner/planner/planner.h"

namespace ovra::planner {

// The trade system's own clients over the state's caching proxy, with the login's secret store
// and the core's clock.
TradeLogin VsysTradeLogin(const PlannerState& state);
// Those, with the library's own client over the planner's current purchase order.
TradeLogin TradeLogins(Planner& planner);

// Checks a user name and password for the current organisation (VerifyLoginPersistCredentials);
// once they are taken, the client is the planner's.
Status LogInToTradeSystem(Planner& planner, std::string_view username, std::string_view password);

// Drops the planner's trade client, and makes the current organisation's from its stored login
// when it has one. A stored token vouches for that login without asking the trade system. A
// failure is logged and leaves the planner without a trade client.
void ConnectTradeClient(Planner& planner);

}  // namespace ovra::planner
