// The team that the field user works in on this device, and the member whom they work as.
//
// The getters refresh the user record, and a choice matters only where it leaves more than one
// possibility. They answer 0 for "none chosen". Choices go with the login.
#pragma once

#include <cstdint>

#include "auth/session/auth.h"

namespace ovra::auth {

Status SetTeamID(Auth& auth, int64_t team_id);
int64_t GetTeamID(Auth& auth);

// Unless it is to be kept, the choice lapses after 8 hours.
Status SetTeamMemberID(Auth& auth, int64_t member_id, bool keep);
int64_t GetTeamMemberID(Auth& auth);

}  // namespace ovra::auth
