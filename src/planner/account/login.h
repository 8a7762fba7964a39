// The verified login to the timber-trade system, which gives the planner its trade client: the
// trade system's own for an organisation that has it, else the library's own client.
//
// The clients themselves are made by the trade-client modules, which hand their constructors in
// as TradeLogin; one that is missing fails that login with "sdclient not yet ready (missing
// auth)". Threads may call at once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/tradeendpoints/credentials.h"
#include "auth/tradeendpoints/endpoints.h"
#include "base/error/error.h"
#include "planner/account/oq_client_helper.h"
#include "planner/planner/env.h"
#include "rireroro/tradeclient/planner_client.h"

namespace ovra::planner {

using PlannerClientPtr = std::shared_ptr<tradeclient::PlannerClient>;

// What ValidateAndPersistCredentials answers: a client, whether the login is complete without
// the role check, and its failure. A failed login may still hand back the client it made.
struct ValidatedLogin {
  PlannerClientPtr client;
  bool done = false;
  Status status;
};

struct OwnClientLogin {
  std::shared_ptr<cache::CacheRequestHandler> cache;
  std::string username;
  std::string password;
  std::string org_num;
  std::shared_ptr<const OqClientHelper> helper;
  std::string config_server_url;
};

struct TradeLogin {
  // The library's own trade client, and where it finds the purchase order that is open.
  std::function<Result<PlannerClientPtr>(const OwnClientLogin&)> newOqClient;
  CurrentPurchaseOrder currentOrder;
  // Checks the user name and password against the endpoint, and stores the credential if valid.
  std::function<ValidatedLogin(const tradeendpoints::Endpoint&, std::string_view username,
                               std::string_view password)>
      validateAndPersistCredentials;
  // The client's token of the older interface, read in the proxy's cache mode.
  std::function<Result<tradeclient::ITokenPtr>(const tradeclient::PlannerClient&,
                                               std::string_view mode)>
      getRetroToken;
};

// Logs in, checks the user's role and answers the client. A contractor ("contractor" in any
// case) or a role that contains "user" may log in; the login of any other role leaves no cached
// token and no credential of the organisation behind, and any other failure no cached token.
// Whether the user is a contractor is stored under "isContractor". One task refreshes the older
// interface's token in the background.
Result<PlannerClientPtr> VerifyLoginPersistCredentials(
    PlannerEnv& env, const PlannerStatePtr& state, std::string_view sd_env,
    std::string_view username, std::string_view password, std::string_view org_num,
    const TradeLogin& clients);

// Drops the client's cached token and, given an organisation whose login the trade system or the
// role check refused, its stored credential, and answers `error`. A failure that refused nothing
// (the trade system out of reach, a local store) keeps the credential for the next attempt.
Error abortLoginWithErr(const PlannerState& state, Error error,
                        const tradeclient::PlannerClient* client,
                        std::optional<std::string_view> forget_org_num = std::nullopt);

}  // namespace ovra::planner
