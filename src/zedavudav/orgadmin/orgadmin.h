// Organisation administration from the admin app: the organisation that the user has chosen to
// administer, its field boxes, machine teams and team members, and the contractors named on the
// jobs with whether each has an administrator. The authentication server keeps all of it and
// decides who may change what.
//
// Each operation says how it fails: with an error, or with the alert answer (answers.h). Any
// thread may call these.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "auth/session/auth.h"
#include "base/error/error.h"
#include "base/oqtime/clock.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"
#include "services/brreg/client.h"
#include "zedavudav/tables/table_store.h"

namespace ovra::orgadmin {

// --- Which organisation is administered. These fail with an error.

// Whether the user administers an organisation or may create one.
Result<pb::PBBoolean> OrgAdminShouldShow(auth::Auth& auth);
Result<pb::PBString> OrgAdminGetCurrentOrgNum(auth::Auth& auth);
// Those that the user administers, and those that the user belongs to.
Result<pb::PBOrganizations> OrgAdminOrgs_PBOrganizations(auth::Auth& auth);
Result<pb::PBOrganizations> GetPBOrganizations(auth::Auth& auth);

// Stored under its own number. Failures are alerts.
svc::EmptyResponse SavePBOrganization(const appstate::Snapshot& app,
                                      const pb::PBOrganization& organisation);

// --- The administered organisation's records. Lists fail with an error. A record is saved in the
// organisation that it names itself; saves and deletes answer alerts, except SavePBMachineTeam.

Result<pb::PBBoxes> GetPBBoxes(auth::Auth& auth);
svc::EmptyResponse SavePBBox(const appstate::Snapshot& app, const pb::PBBox& box);
// The box whose SSID is the decimal text of `value`.
svc::EmptyResponse DeleteBox(const appstate::Snapshot& app, const svc::Integer& ssid);

Result<pb::PBMachineTeams> GetPBMachineTeams(auth::Auth& auth);
Result<svc::EmptyResponse> SavePBMachineTeam(auth::Auth& auth, const pb::PBMachineTeam& team);
svc::EmptyResponse DeleteTeamById(const appstate::Snapshot& app, const svc::Integer& team_id);

Result<pb::PBContractorTeamMembers> GetPBContractorTeamMembers(auth::Auth& auth);
svc::EmptyResponse SavePBTeamMember(const appstate::Snapshot& app,
                                    const pb::PBContractorTeamMember& member);
svc::EmptyResponse DeleteTeamMember(const appstate::Snapshot& app, const svc::Integer& member_id);

Result<pb::PBOrganizationClients> GetRireRoroClients(auth::Auth& auth);

// --- Contractors

// For now one made-up user, whose phone number is a setting; nothing is fetched.
pb::GetContractorResponse GetContractors(const pb::GetContractorRequest& request);
// Makes the request's user an administrator of its organisation.
Result<pb::AddContractorResponse> AddContractor(auth::Auth& auth,
                                                const pb::AddContractorRequest& request);

// Every contractor named on the jobs, sorted by "Name (number)", with its administrators. Names
// the authentication server does not have are looked up in the business register.
Result<svc::OrgsMissingOrgAdminResponse> OrgsMissingOrgAdmin(const appstate::Snapshot& app,
                                                             tables::TableStore& tables,
                                                             brreg::Client& register_client);

// The names that the register has for these numbers, asked at most 8 at a time and within 5 s in
// all. A number that it does not know, or that it did not answer in time, has no name.
std::map<std::string, std::string> LookUpRegisterNames(brreg::Client& register_client,
                                                       const std::vector<std::string>& org_nums,
                                                       const Clock& clock = SystemClock());

// The one client of the process, with the register's address from the settings.
brreg::Client& BusinessRegister();

}  // namespace ovra::orgadmin
