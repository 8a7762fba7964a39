// Saves organisations and their administrators, and finds contractors. Nothing here is cached, and
// the server decides who may do what.
#pragma once

#include <string>
#include <string_view>

#include "auth/session/auth.h"
#include "schema/messages/messages.h"

namespace ovra::auth {

Status PutOrganization_PBOrganization(Auth& auth, std::string_view org_num, std::string_view bytes);
Status AddOrgAdminUser(Auth& auth, const pb::PBUser2Add& user);

// Takes organisation numbers, and answers them with their administrators filled in.
Result<pb::PBOrgsHasAdmin> CheckIfOrgsHasAdmin(Auth& auth, const pb::PBOrgsHasAdmin& request);

Result<pb::PBOrganization> LookupContractorOrg(Auth& auth, std::string_view org_num);

// Either of the number and the text may be empty.
Result<pb::PBOrganizations> SearchContractors(Auth& auth, std::string_view org_num,
                                              std::string_view search_text);

}  // namespace ovra::auth
