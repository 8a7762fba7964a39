#include "planner/credentials/credentials.h"

#include "auth/session/auth.h"

namespace ovra::planner {

Result<tradeendpoints::CredentialStore> TradeCredentials(const PlannerState& state) {
  if (!state.cacheServer) return Errorf("no cache server for the stored credentials");
  if (!state.Auth) return Errorf("no secret store for the stored credentials (missing auth)");
  // Shares the ownership of the authentication object, which owns its secret store.
  std::shared_ptr<secrets::SecretStore> secrets(state.Auth, &state.Auth->secrets());
  return tradeendpoints::CredentialStore(state.cacheServer, std::move(secrets));
}

}  // namespace ovra::planner
