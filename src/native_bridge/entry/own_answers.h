// The operations that the bridge answers itself, around the parts of the service. None of them
// fails: what goes wrong shows in the answer. Any thread may call them.
#pragma once

#include "auth/session/auth.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::native_bridge {

// Makes requests go to a developer's substitute server, or no longer.
svc::EmptyResponse Impersonate(auth::Auth& auth, const pb::PBBoolean& request);

// The request's value is the device's offset from UTC, in seconds east.
svc::EmptyResponse SetTimeZoneFromUTCOffset(const pb::PBInteger& request);

// Whether a token is stored that the core can use; one that cannot be opened counts as none.
svc::EmptyResponse IsLoggedIn(const appstate::Snapshot& app);

// Chooses the organisation that the administration operations work on. A failure is shown to the
// user as an alert.
svc::EmptyResponse OrgAdminSetCurrentOrgNum(const appstate::Snapshot& app,
                                            const pb::PBString& request);

// The name that the user is shown for the collection, in the user's language. Empty for a
// collection that is not synced.
pb::PBString AliasForCollection(const appstate::Snapshot& app, const pb::PBString& request);

}  // namespace ovra::native_bridge
