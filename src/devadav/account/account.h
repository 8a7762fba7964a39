// The user's account as an app's host asks about it. Any thread may call these.
//
// Checking a code is the core's, since that also sets it up. The user agreement is in auth/user,
// and SetAuthHeader() and IsLoggedIn() are the Auth's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "auth/login/login.h"
#include "auth/session/auth.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::account {

// Both ask in the app's name.
auth::RequestResult RequestActivationCode_PhoneNumber(const appstate::Snapshot& app,
                                                      std::string_view phone);
auth::EmailRequestResult RequestActivationCode_Email(const appstate::Snapshot& app,
                                                     std::string_view email);

// Whether requests go to a developer's substitute server.
inline void Impersonate(auth::Auth& auth, bool enabled) { auth.SetImpersonateEnabled(enabled); }

// Empty when there is none, or it cannot be read.
std::string GetAuthToken(auth::Auth& auth);

// The stored user record, encoded. It is refreshed in the background.
Result<results::PBByteResult> GetMe(auth::Auth& auth);

// Empty when it is not known.
std::string PhoneNumber(auth::Auth& auth);

// --- The organisation that the user works in

results::PBByteResult GetOrganizations_PBOrganizations(auth::Auth& auth);
// None after a failure, which is logged.
std::optional<pb::PBOrganizations> GetOrganizationsNoErr(auth::Auth& auth);

// Without a choice, the user's first organisation is chosen.
results::StringResult GetCurrentOrganizationNum(auth::Auth& auth);
Status SetCurrentOrganizationNum(auth::Auth& auth, std::string_view org_num);

}  // namespace ovra::account
