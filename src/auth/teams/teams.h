// An organisation's machine teams, team members and field boxes, as its administrators edit them.
//
// A function whose name ends in a message type takes or answers that message encoded. A list comes
// from the server, or from a local copy when the server cannot be reached. Saving fails with a
// LocalizedError, and sends nothing, when the message (of a list, its first element) belongs to
// another organisation than `org_num`; the server decides everything else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "auth/session/auth.h"
#include "schema/messages/messages.h"

namespace ovra::auth {

Result<pb::PBMachineTeams> GetMachineTeams(Auth& auth, std::string_view org_num);
Result<std::string> GetMachineTeams_PBMachineTeams(Auth& auth, std::string_view org_num,
                                                   pb::PBMachineTeams* out = nullptr);
Status SetMachineTeam(Auth& auth, const pb::PBMachineTeam& team);
Status SetMachineTeam_PBMachineTeam(Auth& auth, std::string_view org_num, std::string_view bytes);
Status SetMachineTeams_PBMachineTeams(Auth& auth, std::string_view org_num, std::string_view bytes);
Status DeleteMachineTeam_TeamID(Auth& auth, std::string_view org_num, int64_t team_id);

// Only the ids and names, for those who do not administer the organisation.
Result<pb::PBMachineTeams> GetMachineTeamNames(Auth& auth, std::string_view org_num);

Result<pb::PBContractorTeamMembers> GetTeamMembers(Auth& auth, std::string_view org_num);
Result<std::string> GetTeamMembers_PBContractorTeamMembers(
    Auth& auth, std::string_view org_num, pb::PBContractorTeamMembers* out = nullptr);
Status SetTeamMember(Auth& auth, const pb::PBContractorTeamMember& member);
Status SetTeamMember_PBContractorTeamMember(Auth& auth, std::string_view org_num,
                                            std::string_view bytes);
Status DeleteTeamMember_ID(Auth& auth, std::string_view org_num, int64_t member_id);

// Boxes carry their passwords, so their local copy is sealed.
Result<pb::PBBoxes> GetBoxes(Auth& auth, std::string_view org_num);
Result<std::string> GetBoxes_PBBoxes(Auth& auth, std::string_view org_num,
                                     pb::PBBoxes* out = nullptr);
Status SetBox(Auth& auth, const pb::PBBox& box);
Status SetBox_PBBox(Auth& auth, std::string_view org_num, std::string_view bytes);
Status SetBoxes_PBBoxes(Auth& auth, std::string_view org_num, std::string_view bytes);
Status DeleteBox_SSID(Auth& auth, std::string_view org_num, std::string_view ssid);

}  // namespace ovra::auth
