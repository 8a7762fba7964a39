// The thin admin layer over the authentication server's administration calls.

#include "zedavudav/orgadmin/orgadmin.h"

#include "auth/organisations/administration.h"
#include "auth/organisations/organisations.h"
#include "auth/teams/teams.h"
#include "auth/teams/trade_clients.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/settings/settings.h"
#include "devadav/account/org_admin.h"
#include "schema/json/message_json.h"
#include "schema/wire/wire.h"
#include "zedavudav/answers/answers.h"

namespace ovra::orgadmin {
namespace {

// The last step of the saves and deletes that answer alerts: a failure becomes a message for the
// user instead of an error to the caller.
svc::EmptyResponse Answer(const appstate::Snapshot& app, const Status& status) {
  return status ? answers::Success() : answers::Alert(app, status.error());
}

// Deletes one record of the administered organisation by its key. A request without a key reads
// as 0, which names no record: it deletes nothing.
template <class Delete>
svc::EmptyResponse DeleteAdministered(const appstate::Snapshot& app, const svc::Integer& key,
                                      const Delete& erase) {
  // Tested before the organisation is looked up, so a request without a key sends nothing to the
  // authentication server.
  if (key.value() == 0) {
    return answers::Alert(app, NewLocalizedError({.Norwegian = "Ingenting er valgt for sletting",
                                                  .English = "Nothing is chosen for deletion"}));
  }
  // The organisation comes from the user's current choice, never from the request, which carries
  // no more than a key. Without such a choice the user gets the alert and `erase` is not run.
  const Result<std::string> org_num = auth::GetCurrentOrgAdminOrgNum(app.auth());
  if (!org_num) return answers::Alert(app, org_num.error());
  return Answer(app, erase(*org_num));
}

}  // namespace

Result<pb::PBBoolean> OrgAdminShouldShow(auth::Auth& auth) {
  log::Debug("OrgAdminShouldShow");
  const results::BoolResult shown = account::OrgAdminShouldShow(auth);
  // The account layer reports failure as text beside the value, and empty text means success. Here
  // that becomes an error, so `Success` is not read after a failure.
  if (!shown.Failure.empty()) return Error(shown.Failure);
  pb::PBBoolean response;
  response.set_success(shown.Success);
  return response;
}

Result<pb::PBString> OrgAdminGetCurrentOrgNum(auth::Auth& auth) {
  log::Debug("GetOrgNum");
  const results::StringResult current = account::OrgAdminGetCurrentOrgNum(auth);
  if (!current.Failure.empty()) return Error(current.Failure);
  // An empty number without a failure also becomes an error, so a caller that gets a value can
  // rely on it not being empty.
  if (current.Success.empty()) return Errorf("du er ikke tilknytta noen organisasjoner");
  pb::PBString response;
  response.set_value(current.Success);
  return response;
}

Result<pb::PBOrganizations> OrgAdminOrgs_PBOrganizations(auth::Auth& auth) {
  log::Debug("GetPBOrganizations");
  return auth::GetOrgAdminOrganizations(auth);
}

Result<pb::PBOrganizations> GetPBOrganizations(auth::Auth& auth) {
  log::Debug("GetPBOrganizations");
  return auth::GetOrganizations(auth);
}

svc::EmptyResponse SavePBOrganization(const appstate::Snapshot& app,
                                      const pb::PBOrganization& organisation) {
  // The organisation's e-mail and postal address, often the owner's own, stay out of the log.
  pb::PBOrganization logged = organisation;
  // Just the copy is stripped; the full organisation is encoded and sent below. A new personal
  // field in the message has to be cleared here as well, or it will be logged.
  logged.clear_email();
  logged.clear_address();
  logged.clear_postalcode();
  logged.clear_postalcity();
  JSONDump(logged, "SavePBOrganization");
  // This call takes encoded bytes where the other saves pass the message itself. If encoding
  // fails, the user gets an alert and nothing is sent.
  const Result<std::string> bytes = wire::Encode(organisation);
  if (!bytes) return answers::Alert(app, bytes.error());
  return Answer(app,
                auth::PutOrganization_PBOrganization(app.auth(), organisation.orgnum(), *bytes));
}

Result<pb::PBBoxes> GetPBBoxes(auth::Auth& auth) {
  log::Debug("GetPBBoxes");
  // The list calls for boxes, machine teams and team members all begin this way: without an
  // administered organisation the error is returned here and no list is asked for.
  ASSIGN_OR_RETURN(const std::string org_num, auth::GetCurrentOrgAdminOrgNum(auth));
  return auth::GetBoxes(auth, org_num);
}

svc::EmptyResponse SavePBBox(const appstate::Snapshot& app, const pb::PBBox& box) {
  // The password of the box stays out of the log.
  pb::PBBox logged = box;
  // The SSID and the organisation number remain in the log, so a save can still be traced to its
  // box.
  logged.clear_password();
  JSONDump(logged, "SavePBBox");
  // Sent without looking up the administered organisation: the box carries its own organisation
  // number, and the server refuses it if the user may not change that organisation.
  return Answer(app, auth::SetBox(app.auth(), box));
}

svc::EmptyResponse DeleteBox(const appstate::Snapshot& app, const svc::Integer& ssid) {
  JSONDump(ssid, "DeleteBox");
  return DeleteAdministered(app, ssid, [&](const std::string& org_num) {
    // Boxes are keyed by text, so the number is written out in decimal: 4711 deletes the box
    // "4711". Teams and members are keyed by the number itself.
    return auth::DeleteBox_SSID(app.auth(), org_num, Sprintf("%d", ssid.value()));
  });
}

Result<pb::PBMachineTeams> GetPBMachineTeams(auth::Auth& auth) {
  log::Debug("GetPBMachineTeams");
  ASSIGN_OR_RETURN(const std::string org_num, auth::GetCurrentOrgAdminOrgNum(auth));
  return auth::GetMachineTeams(auth, org_num);
}

// A refusal is returned as an error here, while SavePBBox and SavePBTeamMember put it in an alert.
// A caller must therefore check the Result before reading the answer.
Result<svc::EmptyResponse> SavePBMachineTeam(auth::Auth& auth, const pb::PBMachineTeam& team) {
  JSONDump(team, "SavePBMachineTeam");
  RETURN_IF_ERROR(auth::SetMachineTeam(auth, team));
  return answers::Success();
}

svc::EmptyResponse DeleteTeamById(const appstate::Snapshot& app, const svc::Integer& team_id) {
  JSONDump(team_id, "DeleteTeamById");
  return DeleteAdministered(app, team_id, [&](const std::string& org_num) {
    return auth::DeleteMachineTeam_TeamID(app.auth(), org_num, team_id.value());
  });
}

Result<pb::PBContractorTeamMembers> GetPBContractorTeamMembers(auth::Auth& auth) {
  log::Debug("GetPBContractorTeamMembers");
  ASSIGN_OR_RETURN(const std::string org_num, auth::GetCurrentOrgAdminOrgNum(auth));
  return auth::GetTeamMembers(auth, org_num);
}

svc::EmptyResponse SavePBTeamMember(const appstate::Snapshot& app,
                                    const pb::PBContractorTeamMember& member) {
  // The member's phone number, e-mail address and name stay out of the log.
  pb::PBContractorTeamMember logged = member;
  // What is left in the log are fields such as the member's id, team and organisation number. As
  // in SavePBOrganization, a new personal field must be cleared here too.
  logged.clear_mobilenumber();
  logged.clear_email();
  logged.clear_firstname();
  logged.clear_lastname();
  JSONDump(logged, "SavePBTeamMember");
  return Answer(app, auth::SetTeamMember(app.auth(), member));
}

svc::EmptyResponse DeleteTeamMember(const appstate::Snapshot& app, const svc::Integer& member_id) {
  JSONDump(member_id, "DeleteTeamMember");
  return DeleteAdministered(app, member_id, [&](const std::string& org_num) {
    return auth::DeleteTeamMember_ID(app.auth(), org_num, member_id.value());
  });
}

Result<pb::PBOrganizationClients> GetRireRoroClients(auth::Auth& auth) {
  log::Debug("GetRireRoroClients");
  pb::PBOrganizationClients clients;
  // The call fills `clients` in place; on failure the error is returned and whatever was filled in
  // is dropped.
  RETURN_IF_ERROR(auth::GetRireRoroClients_PBRireroroClients(auth, &clients));
  return clients;
}

pb::GetContractorResponse GetContractors(const pb::GetContractorRequest& request) {
  JSONDump(request, "GetContractors");
  pb::GetContractorResponse response;
  // add_users appends to the response and hands back the new entry, so the setters below write
  // straight into what is returned.
  pb::ContractorOrgUser& user = *response.add_users();
  // The names are built from the number asked for: 100000000 gives "fornavn 100000000" and
  // "etternavn 100000000". No number is turned down, not even an empty one.
  user.set_firstname("fornavn " + request.orgnum());
  user.set_lastname("etternavn " + request.orgnum());
  user.set_phonenumber(GetSettings().App.ContractorPlaceholderPhone.value());
  return response;
}

Result<pb::AddContractorResponse> AddContractor(auth::Auth& auth,
                                                const pb::AddContractorRequest& request) {
  // The person's phone number and name stay out of the log.
  pb::AddContractorRequest logged;
  // Built up from an empty message, unlike the stripped copies in the saves above: a field added
  // to the request later stays out of the log until someone copies it here.
  logged.set_orgnum(request.orgnum());
  JSONDump(logged, "AddContractor");
  // The request nests the person under `user`, while the server wants one flat record with the
  // organisation number beside the name and phone number.
  pb::PBUser2Add added;
  added.set_mobilenumber(request.user().phonenumber());
  added.set_firstname(request.user().firstname());
  added.set_lastname(request.user().lastname());
  added.set_orgnum(request.orgnum());
  RETURN_IF_ERROR(auth::AddOrgAdminUser(auth, added));
  // The response has nothing filled in; the absence of an error is what tells the caller that the
  // user was added.
  return pb::AddContractorResponse();
}

}  // namespace ovra::orgadmin
