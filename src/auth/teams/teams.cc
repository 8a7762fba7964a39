#include "auth/teams/teams.h"

#include "auth/session/request.h"
#include "auth/session/sealed_answer.h"
#include "auth/session/stored_keys.h"
#include "base/error/kinds.h"
#include "base/log/log.h"

namespace ovra::auth {
namespace {

constexpr char kTeamsPath[] = "admin/setup/machineTeams";
constexpr char kMembersPath[] = "admin/setup/contractors";

// Decodes what is about to be saved; bytes that are malformed give the empty message. Only the type
// is logged, since a box carries its password.
template <class M>
M debugMsg(std::string_view bytes, std::string_view prefix) {
  M message;
  const std::string& type = M::descriptor()->name();
  if (const Status decoded = wire::Decode(bytes, message)) {
    log::Infof("%v: %v", prefix, type);
  } else {
    log::Errorf("%v. Unable to unmarshal proto buf array into obj of type %v: %v", prefix, type,
                decoded.error());
  }
  return message;
}

Status CheckTeamOwner(std::string_view owner, std::string_view org_num) {
  if (owner == org_num) return {};
  return NewLocalizedErrf("Team orgNum %v stemmer ikke med %v", "Team org num %v not equal to %v",
                          owner, org_num);
}

Status CheckBoxOwner(std::string_view owner, std::string_view org_num) {
  if (owner == org_num) return {};
  return NewLocalizedErrf("Boks org num %v ikke likt som %v", "Box org number %v not equal to %v",
                          org_num, owner);
}

Status Delete(Auth& auth, std::string_view path, std::string_view org_num, std::string_view id) {
  return Send(auth, {.method = "DELETE", .path = Below(Below(path, org_num), id)});
}

}  // namespace

// Machine teams.

Result<pb::PBMachineTeams> GetMachineTeams(Auth& auth, std::string_view org_num) {
  pb::PBMachineTeams teams;
  RETURN_IF_ERROR(GetMachineTeams_PBMachineTeams(auth, org_num, &teams));
  return teams;
}

Result<std::string> GetMachineTeams_PBMachineTeams(Auth& auth, std::string_view org_num,
                                                   pb::PBMachineTeams* out) {
  log::Debugf("GetMachineTeams_PBMachineTeams(orgNum: %v)", org_num);
  pb::PBMachineTeams checked;
  return authRequest(auth, {.path = Below(kTeamsPath, org_num)}, out != nullptr ? out : &checked);
}

Status SetMachineTeam(Auth& auth, const pb::PBMachineTeam& team) {
  ASSIGN_OR_RETURN(const std::string bytes, wire::Encode(team));
  return SetMachineTeam_PBMachineTeam(auth, team.orgnum(), bytes);
}

Status SetMachineTeam_PBMachineTeam(Auth& auth, std::string_view org_num, std::string_view bytes) {
  log::Debugf("SetMachineTeam_PBMachineTeam(orgNum: %v)", org_num);
  const auto team = debugMsg<pb::PBMachineTeam>(
      bytes, Sprintf("SetMachineTeam_PBMachineTeam orgNum %v", org_num));
  RETURN_IF_ERROR(CheckTeamOwner(team.orgnum(), org_num));
  return Send(auth, PostEncoded(Below(kTeamsPath, org_num), bytes, team));
}

Status SetMachineTeams_PBMachineTeams(Auth& auth, std::string_view org_num,
                                      std::string_view bytes) {
  log::Debugf("SetMachineTeams_PBMachineTeams(orgNum: %v)", org_num);
  const auto list = debugMsg<pb::PBMachineTeams>(
      bytes, Sprintf("SetMachineTeams_PBMachineTeams orgNum %v", org_num));
  if (!list.teams().empty()) RETURN_IF_ERROR(CheckTeamOwner(list.teams(0).orgnum(), org_num));
  return Send(auth, PostEncoded(Below(kTeamsPath, org_num), bytes, list));
}

Status DeleteMachineTeam_TeamID(Auth& auth, std::string_view org_num, int64_t team_id) {
  log::Debugf("DeleteMachineTeam_TeamID(orgNum: %v, teamID: %v)", org_num, team_id);
  return Delete(auth, kTeamsPath, org_num, Sprintf("%d", team_id));
}

Result<pb::PBMachineTeams> GetMachineTeamNames(Auth& auth, std::string_view org_num) {
  log::Debugf("GetMachineTeamNames(orgNum: %v)", org_num);
  return Fetch<pb::PBMachineTeams>(auth, {.path = Below("admin/setup/TeamNames", org_num)});
}

// Team members.

Result<pb::PBContractorTeamMembers> GetTeamMembers(Auth& auth, std::string_view org_num) {
  pb::PBContractorTeamMembers members;
  RETURN_IF_ERROR(GetTeamMembers_PBContractorTeamMembers(auth, org_num, &members));
  return members;
}

Result<std::string> GetTeamMembers_PBContractorTeamMembers(Auth& auth, std::string_view org_num,
                                                           pb::PBContractorTeamMembers* out) {
  log::Debugf("GetTeamMembers_PBContractorTeamMembers(orgNum: %v)", org_num);
  pb::PBContractorTeamMembers checked;
  return authRequest(auth, {.path = Below(kMembersPath, org_num)}, out != nullptr ? out : &checked);
}

Status SetTeamMember(Auth& auth, const pb::PBContractorTeamMember& member) {
  ASSIGN_OR_RETURN(const std::string bytes, wire::Encode(member));
  return SetTeamMember_PBContractorTeamMember(auth, member.orgnum(), bytes);
}

Status SetTeamMember_PBContractorTeamMember(Auth& auth, std::string_view org_num,
                                            std::string_view bytes) {
  log::Debugf("SetTeamMember_PBContractorTeamMember(orgNum: %v)", org_num);
  const auto member = debugMsg<pb::PBContractorTeamMember>(
      bytes, Sprintf("SetTeamMember_PBContractorTeamMember, orgNum: %v", org_num));
  RETURN_IF_ERROR(CheckTeamOwner(member.orgnum(), org_num));
  return Send(auth, PostEncoded(Below(kMembersPath, org_num), bytes, member));
}

Status DeleteTeamMember_ID(Auth& auth, std::string_view org_num, int64_t member_id) {
  log::Debugf("DeleteTeamMember_ID(id %v)", member_id);
  return Delete(auth, kMembersPath, org_num, Sprintf("%d", member_id));
}

// Field boxes.

Result<pb::PBBoxes> GetBoxes(Auth& auth, std::string_view org_num) {
  pb::PBBoxes boxes;
  RETURN_IF_ERROR(GetBoxes_PBBoxes(auth, org_num, &boxes));
  return boxes;
}

Result<std::string> GetBoxes_PBBoxes(Auth& auth, std::string_view org_num, pb::PBBoxes* out) {
  log::Debugf("GetBoxes_PBBoxes(orgNum: %v)", org_num);
  const std::string path = Below(kBoxesPath, org_num);
  pb::PBBoxes checked;
  return FetchSealed(
      auth, {.path = path, .collection = kSealedAnswersCollection, .key = path, .name = "boxes"},
      out != nullptr ? *out : checked);
}

Status SetBox(Auth& auth, const pb::PBBox& box) {
  ASSIGN_OR_RETURN(const std::string bytes, wire::Encode(box));
  return SetBox_PBBox(auth, box.orgnum(), bytes);
}

Status SetBox_PBBox(Auth& auth, std::string_view org_num, std::string_view bytes) {
  log::Debugf("SetBox_PBBox(orgNum: %v)", org_num);
  const auto box = debugMsg<pb::PBBox>(bytes, Sprintf("SetBox %v", org_num));
  RETURN_IF_ERROR(CheckBoxOwner(box.orgnum(), org_num));
  return Send(auth, PostEncoded(Below(kBoxesPath, org_num), bytes, box));
}

Status SetBoxes_PBBoxes(Auth& auth, std::string_view org_num, std::string_view bytes) {
  log::Debugf("SetBoxes_PBBoxes(orgNum: %v)", org_num);
  const auto list = debugMsg<pb::PBBoxes>(bytes, Sprintf("SetBoxes %v", org_num));
  if (!list.boxes().empty()) RETURN_IF_ERROR(CheckBoxOwner(list.boxes(0).orgnum(), org_num));
  return Send(auth, PostEncoded(Below(kBoxesPath, org_num), bytes, list));
}

Status DeleteBox_SSID(Auth& auth, std::string_view org_num, std::string_view ssid) {
  log::Debugf("DeleteBox_SSID(orgNum: %v, ssid: %v)", org_num, ssid);
  return Delete(auth, kBoxesPath, org_num, ssid);
}

}  // namespace ovra::auth
