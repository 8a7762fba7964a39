/*
 * Lets a host view and edit the organisation that the user has chosen to administer. Functions for
 * teams and members first resolve that organisation's number through AdministeredOrgNum() and stop
 * there if it fails, so the auth layer is not asked about an empty number. Reads share
 * ReadAdministered(), while writes pass the host's encoded message on as it came. Saving an
 * organisation is the exception: its number comes from the message itself, which is what lets a
 * new one be created.
 */
#include "devadav/account/org_admin.h"

#include "auth/organisations/administration.h"
#include "auth/organisations/organisations.h"
#include "auth/teams/teams.h"
#include "auth/user/user.h"
#include "base/log/log.h"
#include "schema/wire/wire.h"

namespace ovra::account {
namespace {

// The shape shared by the auth layer's readers: the encoded message is returned, and a decoded one
// can be asked for through the pointer. Message is deduced from the reader that is passed in.
template <class Message>
using Reader = Result<std::string> (*)(auth::Auth&, std::string_view org_num, Message*);

template <class Message>
results::PBByteResult ReadAdministered(auth::Auth& auth, Reader<Message> read) {
  const Result<std::string> org_num = AdministeredOrgNum(auth);
  if (!org_num) return results::NewByteResultJustErr(org_num.error());
  // Null, because the host takes the encoded form and has no use for the decoded message.
  return results::NewByteResult(read(auth, *org_num, nullptr));
}

}  // namespace

results::BoolResult OrgAdminShouldShow(auth::Auth& auth) {
  const Result<pb::PBUser> me = auth::GetMe(auth, cache::kWebThenCache);
  if (!me) return results::NewBoolResultJustErr(me.error());
  // Either reason is enough: a user who administers nothing yet still gets the view if allowed to
  // create an organisation.
  const bool show =
      !auth::AdministeredNumbers(*me).empty() || me->isuserallowedtocreateneworganizations();
  log::Debugf("ShouldShowOrgAdminView: %v", show);
  return {.Success = show};
}

results::PBByteResult OrgAdminOrgs_PBOrganizations(auth::Auth& auth) {
  const Result<pb::PBOrganizations> administered = auth::GetOrgAdminOrganizations(auth);
  if (!administered) return results::NewByteResultJustErr(administered.error());
  return results::NewByteResultProto(*administered);
}

Result<std::string> AdministeredOrgNum(auth::Auth& auth) {
  ASSIGN_OR_RETURN(std::string org_num, auth::GetCurrentOrgAdminOrgNum(auth));
  // An empty number without an error is made a failure here, so callers need to check only the
  // result.
  if (org_num.empty()) return Errorf("unknown error, missing org num");
  return org_num;
}

results::StringResult OrgAdminGetCurrentOrgNum(auth::Auth& auth) {
  const Result<std::string> org_num = AdministeredOrgNum(auth);
  if (!org_num) return {.Failure = org_num.error().text()};
  return {.Success = *org_num};
}

Status OrgAdminSetCurrentOrgNum(auth::Auth& auth, std::string_view org_num) {
  return auth::SetCurrentOrgAdminOrgNum(auth, org_num);
}

results::PBByteResult GetOrganization_SinglePBOrganization(auth::Auth& auth) {
  return ReadAdministered(auth, auth::GetOrganization_SinglePBOrganization);
}

Status PutOrganization_PBOrganization(auth::Auth& auth, std::string_view bytes) {
  // Decoded just to learn the number, and to refuse bytes that are no such message. What is sent
  // on is the host's own bytes, not a new encoding of this object.
  pb::PBOrganization organization;
  RETURN_IF_ERROR(wire::Decode(bytes, organization));
  return auth::PutOrganization_PBOrganization(auth, organization.orgnum(), bytes);
}

results::PBByteResult GetMachineTeams_PBMachineTeams(auth::Auth& auth) {
  return ReadAdministered(auth, auth::GetMachineTeams_PBMachineTeams);
}

Status SetMachineTeams_PBMachineTeams(auth::Auth& auth, std::string_view bytes) {
  ASSIGN_OR_RETURN(const std::string org_num, AdministeredOrgNum(auth));
  return auth::SetMachineTeams_PBMachineTeams(auth, org_num, bytes);
}

Status SetMachineTeam_PBMachineTeam(auth::Auth& auth, std::string_view bytes) {
  ASSIGN_OR_RETURN(const std::string org_num, AdministeredOrgNum(auth));
  return auth::SetMachineTeam_PBMachineTeam(auth, org_num, bytes);
}

Status DeleteMachineTeam_TeamID(auth::Auth& auth, int64_t team_id) {
  // The id is looked up under the chosen organisation's number, so a choice must exist before a
  // team can be deleted.
  ASSIGN_OR_RETURN(const std::string org_num, AdministeredOrgNum(auth));
  return auth::DeleteMachineTeam_TeamID(auth, org_num, team_id);
}

results::PBByteResult GetTeamMembers_PBContractorTeamMembers(auth::Auth& auth) {
  return ReadAdministered(auth, auth::GetTeamMembers_PBContractorTeamMembers);
}

Status SetTeamMember_PBContractorTeamMember(auth::Auth& auth, std::string_view bytes) {
  ASSIGN_OR_RETURN(const std::string org_num, AdministeredOrgNum(auth));
  return auth::SetTeamMember_PBContractorTeamMember(auth, org_num, bytes);
}

Status DeleteTeamMember_ID(auth::Auth& auth, int64_t member_id) {
  ASSIGN_OR_RETURN(const std::string org_num, AdministeredOrgNum(auth));
  return auth::DeleteTeamMember_ID(auth, org_num, member_id);
}

}  // namespace ovra::account
