// The planner's thin layer over the authentication object: organisations, field boxes, machine
// teams, team members and the organisation administration. Each passes to the operation of
// auth/ that has its name, for the organisation that GetCurrentOrganizationNum answers where one
// is needed, and answers that operation's errors unchanged. Without an authentication object each
// fails with "Auth not initialized". Threads may call at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/http/message.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

void SetAuthHeader(PlannerEnv& env, const PlannerStatePtr& state, http::Request& request);
Status SetAuthToken(PlannerEnv& env, const PlannerStatePtr& state, std::string_view token);
bool IsLoggedIn(PlannerEnv& env, const PlannerStatePtr& state);
BoolResult SetTeamMemberID(PlannerEnv& env, const PlannerStatePtr& state, int64_t member_id);
int64_t GetTeamMemberID(PlannerEnv& env, const PlannerStatePtr& state);
ByteResult User(PlannerEnv& env, const PlannerStatePtr& state);
int64_t GetAgreementAcceptedEpochStamp(PlannerEnv& env, const PlannerStatePtr& state);
void AcceptUserAgreement(PlannerEnv& env, const PlannerStatePtr& state);
int64_t DaysLeftToAcceptUserAgreement(PlannerEnv& env, const PlannerStatePtr& state);

// Stores the number as the user's choice; fails with "unable to save current org: CAUSE".
Status SetCurrentOrganizationNum(PlannerEnv& env, const PlannerStatePtr& state,
                                 std::string_view org_num);
// The state's organisation number.
StringResult GetCurrentOrganizationNum(PlannerEnv& env, const PlannerStatePtr& state);

Result<pb::PBOrganizations> GetOrganizations(PlannerEnv& env, const PlannerStatePtr& state);
ByteResult GetOrganizations_PBOrganizations(PlannerEnv& env, const PlannerStatePtr& state);
ByteResult GetOrganization_SinglePBOrganization(PlannerEnv& env, const PlannerStatePtr& state);
// Refuses bytes that are no PBOrganization, and one without its number.
Status PutOrganization_PBOrganization(PlannerEnv& env, const PlannerStatePtr& state,
                                      std::string_view bytes);

ByteResult GetBoxes_PBBoxes(PlannerEnv& env, const PlannerStatePtr& state);
Status SetBox_PBBox(PlannerEnv& env, const PlannerStatePtr& state, std::string_view bytes);
Status SetBoxes_PBBoxes(PlannerEnv& env, const PlannerStatePtr& state, std::string_view bytes);
Status DeleteBox_SSID(PlannerEnv& env, const PlannerStatePtr& state, std::string_view ssid);

ByteResult GetMachineTeams_PBMachineTeams(PlannerEnv& env, const PlannerStatePtr& state);
Status SetMachineTeams_PBMachineTeams(PlannerEnv& env, const PlannerStatePtr& state,
                                      std::string_view bytes);
Status SetMachineTeam_PBMachineTeam(PlannerEnv& env, const PlannerStatePtr& state,
                                    std::string_view bytes);
Status DeleteMachineTeam_TeamID(PlannerEnv& env, const PlannerStatePtr& state, int64_t team_id);
ByteResult GetMachineTeamNames_PBMachineTeams(PlannerEnv& env, const PlannerStatePtr& state,
                                              std::string_view org_num);

ByteResult GetTeamMembers_PBContractorTeamMembers(PlannerEnv& env, const PlannerStatePtr& state);
Status SetTeamMember_PBContractorTeamMember(PlannerEnv& env, const PlannerStatePtr& state,
                                            std::string_view bytes);
// Fails with "org num missing" without a current organisation.
Status DeleteTeamMember_ID(PlannerEnv& env, const PlannerStatePtr& state, int64_t member_id);

ByteResult GetRireRoroClients_PBRireroroClients(PlannerEnv& env, const PlannerStatePtr& state);

// Whether the user administers an organisation or may create one.
BoolResult OrgAdminShouldShow(PlannerEnv& env, const PlannerStatePtr& state);
StringResult OrgAdminGetCurrentOrgNum(PlannerEnv& env, const PlannerStatePtr& state);
Status OrgAdminSetCurrentOrgNum(PlannerEnv& env, const PlannerStatePtr& state,
                                std::string_view org_num);
ByteResult OrgAdminOrgs_PBOrganizations(PlannerEnv& env, const PlannerStatePtr& state);

}  // namespace ovra::planner
