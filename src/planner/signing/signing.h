// The planner's connection to the e-signing service: one client for the process, made from the
// account that the sync server hands out at run time, kept while its token is good and made again
// when it runs out. The account is held only while the client is made; it is neither logged nor
// stored. Any thread may call these.
#pragma once

#include <memory>

#include "base/error/error.h"
#include "documents/esigning/verified.h"
#include "planner/planner/env.h"

namespace ovra::planner {

// The shared client. Two calls that find the token expired at once each make one, and the later
// stays. After any failure the next call starts again by asking for the account.
Result<std::shared_ptr<esigning::Verified>> verified(PlannerEnv& env, const PlannerStatePtr& state);

// The account from the sync server's "/signer-login", asked with the user's authorisation.
Result<esigning::Credential> getVerifiedCredentials(PlannerEnv& env, const PlannerStatePtr& state);

}  // namespace ovra::planner
