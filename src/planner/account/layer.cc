#include "planner/account/layer.h"

#include "auth/organisations/administration.h"
#include "auth/organisations/organisations.h"
#include "auth/teams/team_choice.h"
#include "auth/teams/teams.h"
#include "auth/teams/trade_clients.h"
#include "auth/user/agreement.h"
#include "auth/user/user.h"
#include "base/log/log.h"
#include "schema/wire/wire.h"

namespace ovra::planner {
namespace {

Error NoAuth() { return Errorf("Auth not initialized"); }

// The authentication object and the current organisation's number.
struct OrgAuth {
  auth::Auth* auth = nullptr;
  std::string org_num;
};

Result<OrgAuth> CurrentOrg(const PlannerStatePtr& state) {
  if (!state->Auth) return NoAuth();
  ASSIGN_OR_RETURN(std::string org_num, auth::GetCurrentOrganizationNum(*state->Auth));
  return OrgAuth{state->Auth.get(), std::move(org_num)};
}

ByteResult Bytes(const Result<std::string>& bytes) {
  if (!bytes) return NewByteResultJustErr(bytes.error());
  return {.Bytes = *bytes};
}

}  // namespace

void SetAuthHeader(PlannerEnv&, const PlannerStatePtr& state, http::Request& request) {
  if (state->Auth) state->Auth->SetAuthHeader(request);
}

Status SetAuthToken(PlannerEnv&, const PlannerStatePtr& state, std::string_view token) {
  if (!state->Auth) return NoAuth();
  return state->Auth->SetAuthToken(token);
}

bool IsLoggedIn(PlannerEnv&, const PlannerStatePtr& state) {
  return state->Auth && state->Auth->IsLoggedIn();
}

BoolResult SetTeamMemberID(PlannerEnv&, const PlannerStatePtr& state, int64_t member_id) {
  if (!state->Auth) return NewBoolResultJustErr(NoAuth());
  return NewBoolResultJustErr(auth::SetTeamMemberID(*state->Auth, member_id, false));
}

int64_t GetTeamMemberID(PlannerEnv&, const PlannerStatePtr& state) {
  return state->Auth ? auth::GetTeamMemberID(*state->Auth) : 0;
}

ByteResult User(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->Auth) return NewByteResult(NoAuth());
  return NewByteResult(auth::User(*state->Auth));
}

int64_t GetAgreementAcceptedEpochStamp(PlannerEnv&, const PlannerStatePtr& state) {
  return state->Auth ? auth::GetAgreementAcceptedEpochStamp(*state->Auth) : 0;
}

void AcceptUserAgreement(PlannerEnv&, const PlannerStatePtr& state) {
  if (state->Auth) auth::AcceptUserAgreement(*state->Auth);
}

int64_t DaysLeftToAcceptUserAgreement(PlannerEnv&, const PlannerStatePtr& state) {
  return state->Auth ? auth::DaysLeftToAcceptUserAgreement(*state->Auth) : 0;
}

Status SetCurrentOrganizationNum(PlannerEnv&, const PlannerStatePtr& state,
                                 std::string_view org_num) {
  if (!state->Auth) return Errorf("unable to save current org: %v", NoAuth());
  RETURN_IF_ERROR(auth::SetCurrentOrganizationNum(*state->Auth, org_num),
                  "unable to save current org");
  return {};
}

StringResult GetCurrentOrganizationNum(PlannerEnv&, const PlannerStatePtr& state) {
  return {.Success = state->orgNum};
}

Result<pb::PBOrganizations> GetOrganizations(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->Auth) return NoAuth();
  pb::PBOrganizations organisations;
  RETURN_IF_ERROR(auth::GetOrganizations_PBOrganizations(*state->Auth, &organisations));
  return organisations;
}

ByteResult GetOrganizations_PBOrganizations(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->Auth) return NewByteResultJustErr(NoAuth());
  return Bytes(auth::GetOrganizations_PBOrganizations(*state->Auth));
}

ByteResult GetOrganization_SinglePBOrganization(PlannerEnv&, const PlannerStatePtr& state) {
  const Result<OrgAuth> org = CurrentOrg(state);
  if (!org) return NewByteResultJustErr(org.error());
  return Bytes(auth::GetOrganization_SinglePBOrganization(*org->auth, org->org_num));
}

Status PutOrganization_PBOrganization(PlannerEnv&, const PlannerStatePtr& state,
                                      std::string_view bytes) {
  pb::PBOrganization organisation;
  if (const Status decoded = wire::Decode(bytes, organisation); !decoded) {
    // The bytes may hold names and addresses, which stay out of the text.
    return Errorf("unable to unmarshal %v: %v", "", decoded.error());
  }
  if (organisation.orgnum().empty()) return Errorf("missing org num");
  if (!state->Auth) return NoAuth();
  return auth::PutOrganization_PBOrganization(*state->Auth, organisation.orgnum(), bytes);
}

ByteResult GetBoxes_PBBoxes(PlannerEnv&, const PlannerStatePtr& state) {
  const Result<OrgAuth> org = CurrentOrg(state);
  if (!org) return NewByteResultJustErr(org.error());
  return Bytes(auth::GetBoxes_PBBoxes(*org->auth, org->org_num));
}

Status SetBox_PBBox(PlannerEnv&, const PlannerStatePtr& state, std::string_view bytes) {
  ASSIGN_OR_RETURN(const OrgAuth org, CurrentOrg(state));
  return auth::SetBox_PBBox(*org.auth, org.org_num, bytes);
}

Status SetBoxes_PBBoxes(PlannerEnv&, const PlannerStatePtr& state, std::string_view bytes) {
  ASSIGN_OR_RETURN(const OrgAuth org, CurrentOrg(state));
  return auth::SetBoxes_PBBoxes(*org.auth, org.org_num, bytes);
}

Status DeleteBox_SSID(PlannerEnv&, const PlannerStatePtr& state, std::string_view ssid) {
  ASSIGN_OR_RETURN(const OrgAuth org, CurrentOrg(state));
  return auth::DeleteBox_SSID(*org.auth, org.org_num, ssid);
}

ByteResult GetMachineTeams_PBMachineTeams(PlannerEnv&, const PlannerStatePtr& state) {
  const Result<OrgAuth> org = CurrentOrg(state);
  if (!org) return NewByteResultJustErr(org.error());
  return Bytes(auth::GetMachineTeams_PBMachineTeams(*org->auth, org->org_num));
}

Status SetMachineTeams_PBMachineTeams(PlannerEnv&, const PlannerStatePtr& state,
                                      std::string_view bytes) {
  ASSIGN_OR_RETURN(const OrgAuth org, CurrentOrg(state));
  return auth::SetMachineTeams_PBMachineTeams(*org.auth, org.org_num, bytes);
}

Status SetMachineTeam_PBMachineTeam(PlannerEnv&, const PlannerStatePtr& state,
                                    std::string_view bytes) {
  ASSIGN_OR_RETURN(const OrgAuth org, CurrentOrg(state));
  return auth::SetMachineTeam_PBMachineTeam(*org.auth, org.org_num, bytes);
}

Status DeleteMachineTeam_TeamID(PlannerEnv&, const PlannerStatePtr& state, int64_t team_id) {
  ASSIGN_OR_RETURN(const OrgAuth org, CurrentOrg(state));
  return auth::DeleteMachineTeam_TeamID(*org.auth, org.org_num, team_id);
}

ByteResult GetMachineTeamNames_PBMachineTeams(PlannerEnv&, const PlannerStatePtr& state,
                                              std::string_view org_num) {
  if (!state->Auth) return NewByteResultJustErr(NoAuth());
  const Result<pb::PBMachineTeams> teams = auth::GetMachineTeamNames(*state->Auth, org_num);
  if (!teams) return NewByteResultJustErr(teams.error());
  return NewByteResultProto(*teams);
}

ByteResult GetTeamMembers_PBContractorTeamMembers(PlannerEnv&, const PlannerStatePtr& state) {
  const Result<OrgAuth> org = CurrentOrg(state);
  if (!org) return NewByteResultJustErr(org.error());
  return Bytes(auth::GetTeamMembers_PBContractorTeamMembers(*org->auth, org->org_num));
}

Status SetTeamMember_PBContractorTeamMember(PlannerEnv&, const PlannerStatePtr& state,
                                            std::string_view bytes) {
  ASSIGN_OR_RETURN(const OrgAuth org, CurrentOrg(state));
  return auth::SetTeamMember_PBContractorTeamMember(*org.auth, org.org_num, bytes);
}

Status DeleteTeamMember_ID(PlannerEnv&, const PlannerStatePtr& state, int64_t member_id) {
  ASSIGN_OR_RETURN(const OrgAuth org, CurrentOrg(state));
  if (org.org_num.empty()) return Errorf("org num missing");
  return auth::DeleteTeamMember_ID(*org.auth, org.org_num, member_id);
}

ByteResult GetRireRoroClients_PBRireroroClients(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->Auth) return NewByteResultJustErr(NoAuth());
  return Bytes(auth::GetRireRoroClients_PBRireroroClients(*state->Auth));
}

BoolResult OrgAdminShouldShow(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->Auth) return {.Failure = NoAuth().text()};
  const Result<pb::PBUser> user = auth::GetMe(*state->Auth, cache::kReadWebUpdateCache);
  if (!user) return {.Failure = user.error().text()};
  const bool show =
      !auth::AdministeredNumbers(*user).empty() || user->isuserallowedtocreateneworganizations();
  log::Debugf("ShouldShowOrgAdminView: %v", show);
  return {.Success = show};
}

StringResult OrgAdminGetCurrentOrgNum(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->Auth) return {.Failure = NoAuth().text()};
  const Result<std::string> org_num = auth::GetCurrentOrgAdminOrgNum(*state->Auth);
  if (!org_num) return {.Failure = org_num.error().text()};
  if (org_num->empty()) return {.Failure = "unknown error, missing org num"};
  return {.Success = *org_num};
}

Status OrgAdminSetCurrentOrgNum(PlannerEnv&, const PlannerStatePtr& state,
                                std::string_view org_num) {
  if (!state->Auth) return NoAuth();
  return auth::SetCurrentOrgAdminOrgNum(*state->Auth, org_num);
}

ByteResult OrgAdminOrgs_PBOrganizations(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->Auth) return NewByteResultJustErr(NoAuth());
  const Result<pb::PBOrganizations> organisations = auth::GetOrgAdminOrganizations(*state->Auth);
  if (!organisations) return NewByteResultJustErr(organisations.error());
  return NewByteResultProto(*organisations);
}

}  // namespace ovra::planner
