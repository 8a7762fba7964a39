// The contractors named on the jobs, and whether each has an administrator.

#include <algorithm>
#include <set>

#include "auth/organisations/administration.h"
#include "auth/organisations/organisations.h"
#include "base/log/log.h"
#include "base/task/for_each.h"
#include "base/task/guarded.h"
#include "zedavudav/orgadmin/orgadmin.h"
#include "zedavudav/organisation/organisation.h"

namespace ovra::orgadmin {
namespace {

// Bounds how many requests the register has open at one time. A further number has to wait for one
// of these eight to finish, and TheRegisterIsAskedEightAtATimeWithinItsBudget counts on exactly
// this value.
constexpr int kRegisterLookupsAtOnce = 8;
// Covers the whole call, not one request. Twenty numbers at eight a time take three rounds, and
// against a silent register the call still ends after 5 s, not 15 s.
constexpr Duration kRegisterBudget = 5s;

// By number, those that have both a number and a name. A list that cannot be read gives none.
std::map<std::string, std::string> NamesInAuth(auth::Auth& auth) {
  pb::PBOrganizations all;
  // A failed read is logged and not passed on. The caller then finds no number in the empty map
  // and sends all of them to the register, so the page still gets its names, though more slowly.
  if (const auto read = auth::GetAllOrganizations_PBOrganizations(auth, &all); !read) {
    log::Warnf(
        "Unable to look up organization names in auth; falling back to orgnum-only results: %v",
        read.error());
    return {};
  }
  std::map<std::string, std::string> names;
  for (const pb::PBOrganization& org : all.organizations()) {
    // An organisation without a name must stay out: OrgsMissingOrgAdmin takes presence in this map
    // to mean that the name is known, and would not ask the register about it. When a number
    // occurs twice, emplace keeps the first name.
    if (!org.orgnum().empty() && !org.name().empty()) names.emplace(org.orgnum(), org.name());
  }
  return names;
}

}  // namespace

brreg::Client& BusinessRegister() {
  // Built on the first call; the language makes other threads that arrive meanwhile wait until it
  // is ready.
  static brreg::Client* const client = new brreg::Client();  // Never destroyed: threads may run.
  return *client;
}

std::map<std::string, std::string> LookUpRegisterNames(brreg::Client& register_client,
                                                       const std::vector<std::string>& org_nums,
                                                       const Clock& clock) {
  if (org_nums.empty()) return {};
  // The workers add names at the same time, so the map sits behind a lock. The request to the
  // register is made before the lock is taken, so a slow answer does not keep other workers from
  // storing theirs.
  task::Guarded<std::map<std::string, std::string>> names;
  const CancelContext budget = Context().WithTimeout(kRegisterBudget, clock);
  // What ran out of time only has no name, so the joined failures are not wanted.
  static_cast<void>(task::ForEach(
      budget, org_nums,
      [&](const Context& ctx, const std::string& org_num) -> Status {
        const Result<brreg::Enhet> unit = register_client.LookupEnhet(ctx, org_num);
        if (unit) {
          // The name is stored as the register gives it, even if empty; OrgsMissingOrgAdmin tests
          // for that before showing it.
          names.Lock()->emplace(org_num, unit->Name);
        } else if (!unit.error().Is(brreg::kNotRegistered)) {
          // A number that is not registered is an ordinary answer and is not logged. Other errors,
          // running out of time among them, leave a debug line.
          log::Debugf("Brreg name lookup failed for %s: %v", org_num, unit.error());
        }
        // Success even after a failed lookup: the number just stays out of the map, and the
        // remaining numbers do not depend on it.
        return {};
      },
      task::WithMaxWorkers(kRegisterLookupsAtOnce)));
  return names.Exchange({});
}

// Joins three sources by organisation number: the jobs say who is listed, the authentication
// server who has an administrator, and the two name maps what to show. Failing to read the jobs or
// the administrators fails the call, while a missing name changes no more than the text.
// Contractors that do have an administrator are listed too.
Result<svc::OrgsMissingOrgAdminResponse> OrgsMissingOrgAdmin(const appstate::Snapshot& app,
                                                             tables::TableStore& tables,
                                                             brreg::Client& register_client) {
  log::Debug("OrgsMissingOrgAdmin");
  ASSIGN_OR_RETURN(const tables::TablePtr jobs,
                   tables.getRootTableContext(Context(), app, svc::SilviCultureJobs, "",
                                              tables::Children::kWithout));
  // The prefix takes in fields such as _workTeamOrgNumPL and _workTeamOrgNumMB. A contractor on
  // several jobs comes out once, so the response has one row for each number.
  const std::vector<std::string> named = jobs->GetUniqValueByFieldPrefix("_workTeamOrgNum");

  pb::PBOrgsHasAdmin asked;
  for (const std::string& org_num : named) asked.add_orgs()->set_orgnum(org_num);
  ASSIGN_OR_RETURN(const pb::PBOrgsHasAdmin admins, auth::CheckIfOrgsHasAdmin(app.auth(), asked));
  // The values point into `admins`, so that message must stay alive and unchanged as long as this
  // map is used.
  std::map<std::string, const pb::PBOrgHasAdmin*> admins_of;
  for (const pb::PBOrgHasAdmin& org : admins.orgs()) admins_of.emplace(org.orgnum(), &org);

  const std::map<std::string, std::string> in_auth = NamesInAuth(app.auth());
  std::vector<std::string> unnamed;
  // Numbers that already have a name are left out, so that the register's short time budget is
  // spent on those that need it.
  std::ranges::copy_if(named, std::back_inserter(unnamed),
                       [&](const std::string& org_num) { return !in_auth.contains(org_num); });
  const std::map<std::string, std::string> in_register =
      LookUpRegisterNames(register_client, unnamed, app.clock());

  svc::OrgsMissingOrgAdminResponse response;
  for (const std::string& org_num : named) {
    svc::OrgAdminStatusResult& result = *response.add_orgs();
    const auto auth_name = in_auth.find(org_num);
    const auto register_name = in_register.find(org_num);
    // The authentication server's name wins, then a register name that is not empty, then the bare
    // number. 100000000 becomes "Askdal Skogsdrift (100000000)", while 999888777, which neither
    // source knows, stays "999888777".
    if (auth_name != in_auth.end()) {
      result.set_displayvalue(adminorg::DisplayText(auth_name->second, org_num));
    } else if (register_name != in_register.end() && !register_name->second.empty()) {
      result.set_displayvalue(adminorg::DisplayText(register_name->second, org_num));
    } else {
      result.set_displayvalue(org_num);
    }
    result.set_orgnum(org_num);
    // A number that the authentication server left out of its answer keeps the message defaults:
    // no administrator, not externally managed, and an empty list. Its row is still returned.
    if (const auto found = admins_of.find(org_num); found != admins_of.end()) {
      result.set_hasadmin(found->second->hasadmin());
      result.set_externallymanaged(found->second->externallymanaged());
      *result.mutable_admins() = found->second->admins();
    }
  }
  // Plain string order on the displayed text, not Norwegian alphabetical order. Bare numbers come
  // first, since digits sort before letters.
  std::sort(response.mutable_orgs()->begin(), response.mutable_orgs()->end(),
            [](const svc::OrgAdminStatusResult& a, const svc::OrgAdminStatusResult& b) {
              return a.displayvalue() < b.displayvalue();
            });
  return response;
}

}  // namespace ovra::orgadmin
