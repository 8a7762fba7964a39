// The timber-trade systems that an administrator can give a team a login to.
#pragma once

#include <string>

#include "auth/session/auth.h"
#include "schema/messages/messages.h"

namespace ovra::auth {

// Answers an encoded PBOrganizationClients, and also fills `out` if there is one.
Result<std::string> GetRireRoroClients_PBRireroroClients(Auth& auth,
                                                         pb::PBOrganizationClients* out = nullptr);

}  // namespace ovra::auth
