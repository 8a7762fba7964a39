// The organisation that the user has chosen to administer, as an app's host edits it. A function
// whose name ends in a message type takes or answers that message encoded. Any thread may call
// these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "auth/session/auth.h"
#include "devadav/results/results.h"

namespace ovra::account {

// Whether the user administers an organisation or may create one.
results::BoolResult OrgAdminShouldShow(auth::Auth& auth);

// Those that there are to choose from.
results::PBByteResult OrgAdminOrgs_PBOrganizations(auth::Auth& auth);

Result<std::string> AdministeredOrgNum(auth::Auth& auth);  // Never empty.
results::StringResult OrgAdminGetCurrentOrgNum(auth::Auth& auth);
Status OrgAdminSetCurrentOrgNum(auth::Auth& auth, std::string_view org_num);

results::PBByteResult GetOrganization_SinglePBOrganization(auth::Auth& auth);
// Any organisation, a new one too: the message says which.
Status PutOrganization_PBOrganization(auth::Auth& auth, std::string_view bytes);

results::PBByteResult GetMachineTeams_PBMachineTeams(auth::Auth& auth);
Status SetMachineTeams_PBMachineTeams(auth::Auth& auth, std::string_view bytes);
Status SetMachineTeam_PBMachineTeam(auth::Auth& auth, std::string_view bytes);
Status DeleteMachineTeam_TeamID(auth::Auth& auth, int64_t team_id);

results::PBByteResult GetTeamMembers_PBContractorTeamMembers(auth::Auth& auth);
Status SetTeamMember_PBContractorTeamMember(auth::Auth& auth, std::string_view bytes);
Status DeleteTeamMember_ID(auth::Auth& auth, int64_t member_id);

}  // namespace ovra::account
