#include "planner/account/login.h"

#include "base/cache/values.h"
#include "base/log/log.h"
#include "base/task/task.h"
#include "base/text/unicode.h"
#include "org/companies/registry.h"
#include "planner/credentials/credentials.h"

namespace ovra::planner {
namespace {

Error NotReady() { return Errorf("sdclient not yet ready (missing auth)"); }

std::string ConfigServerUrl(PlannerEnv& env) {
  return env.configClient() ? env.configClient()->URL().String() : std::string();
}

void RefreshRetroTokenInBackground(const PlannerClientPtr& client, const TradeLogin& clients) {
  task::Spawn([client, get = clients.getRetroToken] {
    log::Debugf("Background retro token refresh (to update role on next startup)");
    const Result<tradeclient::ITokenPtr> token = get(*client, tradeclient::kWebThenCache);
    if (!token) {
      log::Warnf("Unable to refresh retro token from web: %v", token.error());
      return;
    }
    log::Debugf("Retro token background refresh ok");
  });
}

// Steps of a login whose credential is stored: the role decides whether it stands.
Result<PlannerClientPtr> CheckRole(const PlannerState& state, const PlannerClientPtr& client,
                                   std::string_view org_num, const TradeLogin& clients) {
  if (!clients.getRetroToken) return abortLoginWithErr(state, NotReady(), client.get());
  const Result<tradeclient::ITokenPtr> token =
      clients.getRetroToken(*client, tradeclient::kCacheThenWeb);
  if (!token) return abortLoginWithErr(state, token.error(), client.get());
  if (!*token) {
    return abortLoginWithErr(state, Errorf("no retro token"), client.get());
  }
  RefreshRetroTokenInBackground(client, clients);

  const std::string role = (*token)->GetRole();
  const bool contractor = text::EqualFold(role, "contractor");
  if (!state.cacheServer) {
    return abortLoginWithErr(state, Errorf("no cache server"), client.get());
  }
  if (const Status stored =
          cache::IntToCache(*state.cacheServer, "isContractor", contractor ? 1 : 0);
      !stored) {
    return abortLoginWithErr(state, stored.error(), client.get());
  }
  // The user name is a phone number or an e-mail address, which stays out of the log.
  if (contractor) log::Debugf("User %v is contractor", "");
  if (contractor || role.contains("user")) return client;
  // The trade system took the password, but the user may not plan: the credential goes.
  return abortLoginWithErr(state, Errorf("%v har ikke rett rolle i systemet", ""), client.get(),
                           org_num);
}

}  // namespace

Error abortLoginWithErr(const PlannerState& state, Error error,
                        const tradeclient::PlannerClient* client,
                        std::optional<std::string_view> forget_org_num) {
  if (client != nullptr) {
    if (const Status removed = client->RemoveCachedToken(); !removed) {
      log::Errorf("Unable to remove cached token: %v", removed.error());
    }
  }
  if (!forget_org_num) return error;
  const Result<tradeendpoints::CredentialStore> credentials = TradeCredentials(state);
  const Status deleted = credentials ? credentials->DeleteCredential(*forget_org_num)
                                     : Status(std::unexpect, credentials.error());
  if (!deleted) log::Errorf("Unable to delete persisted credential: %v", deleted.error());
  return error;
}

Result<PlannerClientPtr> VerifyLoginPersistCredentials(
    PlannerEnv& env, const PlannerStatePtr& state, std::string_view sd_env,
    std::string_view username, std::string_view password, std::string_view org_num,
    const TradeLogin& clients) {
  if (!companies::HasVsys(org_num)) {
    log::Debugf("Using oq client representing %v", org_num);
    if (!clients.newOqClient) return NotReady();
    return clients.newOqClient(
        {.cache = state->cacheServer,
         .username = std::string(username),
         .password = std::string(password),
         .org_num = std::string(org_num),
         .helper = std::make_shared<const OqClientHelper>(state, clients.currentOrder),
         .config_server_url = ConfigServerUrl(env)});
  }

  log::Debugf("NOT Using oq client for sd env '%v' org num '%v'", sd_env, org_num);
  ASSIGN_OR_RETURN(const std::shared_ptr<tradeendpoints::EndpointsFetcher> fetcher,
                   tradeendpoints::NewEndpointsFetcher(
                       state->cacheServer, tradeendpoints::SdEnv(sd_env), ConfigServerUrl(env)));
  ASSIGN_OR_RETURN(const std::vector<tradeendpoints::Endpoint> endpoints, fetcher->GetEndpoints());
  const tradeendpoints::Endpoint* endpoint = nullptr;
  for (const tradeendpoints::Endpoint& candidate : endpoints) {
    if (candidate.OrgNum == org_num) {
      endpoint = &candidate;
      break;
    }
  }
  if (endpoint == nullptr) {
    return Errorf("Org nr %v mangler VSYS klient i register", org_num);
  }

  log::Debugf("Fetching token for %v", "");
  if (!clients.validateAndPersistCredentials) return NotReady();
  ValidatedLogin login = clients.validateAndPersistCredentials(*endpoint, username, password);
  // The credential stored for the organisation stays: the trade client forgets it itself when
  // the trade system refuses it, and keeps it when only another password was refused or the
  // trade system could not be reached.
  if (!login.status) {
    return abortLoginWithErr(*state, login.status.error(), login.client.get());
  }
  if (!login.client) {
    return abortLoginWithErr(*state, Errorf("no trade client from the login"), nullptr);
  }
  if (login.done) return login.client;
  return CheckRole(*state, login.client, org_num, clients);
}

}  // namespace ovra::planner
