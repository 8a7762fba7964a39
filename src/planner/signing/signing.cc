/*
 * Hands out the shared e-signing client from a slot in the env. While the client there has a good
 * token it is returned at once; otherwise the account is fetched from the sync server, a login is
 * made with it and the result goes back into the slot. Reading and writing the slot are separate
 * steps, with no lock held in between.
 */
#include "planner/signing/signing.h"

#include "base/log/failure.h"
#include "base/log/log.h"
#include "planner/authhttp/authhttp.h"

namespace ovra::planner {
namespace {

const Clock& ClockOf(const PlannerState& state) {
  return state.syncDbs ? state.syncDbs->clock() : SystemClock();
}

}  // namespace

Result<esigning::Credential> getVerifiedCredentials(PlannerEnv& env, const PlannerStatePtr& state) {
  if (!state->appConfig || state->appConfig->SyncServerRoot.empty()) {
    return Errorf("no sync server in the application configuration");
  }
  ASSIGN_OR_RETURN(const http::Response answer,
                   NewHttpLogoutClientWithAuth(env)->Do(
                       {.url = state->appConfig->SyncServerRoot + "/signer-login"}));
  // An HTTP error status still arrives as an ordinary answer, so the macro above doesn't catch it.
  if (answer.status >= 300) {
    return Errorf("unexpected status code from gae endpoint %v", answer.status);
  }
  return esigning::Credential{.Username = answer.headers.Get("u"),
                              .Password = answer.headers.Get("p"),
                              .ClientID = answer.headers.Get("c")};
}

Result<std::shared_ptr<esigning::Verified>> verified(PlannerEnv& env,
                                                     const PlannerStatePtr& state) {
  const std::shared_ptr<esigning::Verified> current = env.signingClient().Load();
  if (current && !current->TokenExpired()) return current;
  if (current) log::Info("Refreshing expired Verified token");
  const Result<esigning::Credential> credential = getVerifiedCredentials(env, state);
  // An expired client stays in the slot here, but the expiry test above keeps it from being
  // returned.
  if (!credential) {
    log::Errorf("Unable to get signer token and company ID: %v", credential.error());
    return log::Failure(credential.error(), "Klarte ikke koble til Verified 1");
  }
  // Made outside the lock: the login waits on the network.
  Result<std::shared_ptr<esigning::Verified>> made =
      esigning::NewVerifiedContext({}, *credential, ClockOf(*state));
  *env.signingClient().Lock() = made ? *made : nullptr;
  if (!made) {
    log::Errorf("Unable to get verified token: %v", made.error());
    return log::Failure(made.error(), "Klarte ikke koble til Verified 2");
  }
  return *made;
}

}  // namespace ovra::planner
