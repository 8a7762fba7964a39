// The organisations that may use the admin app, and the switch between them.

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "auth/organisations/organisations.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "devadav/setup/admin_org.h"
#include "org/companies/registry.h"
#include "zedavudav/answers/answers.h"
#include "zedavudav/organisation/organisation.h"
#include "zedavudav/organisation/switching.h"

namespace ovra::adminorg {
namespace {

// The numbers of those organisations that may use the admin app.
std::vector<std::string> AdminOrgNums(const pb::PBOrganizations& all) {
  std::vector<std::string> numbers;
  for (const pb::PBOrganization& org : all.organizations()) numbers.push_back(org.orgnum());
  return companies::FilterZedaVudavOrgNums(numbers);
}

// The host offers only the user's admin organisations, but a number that is stored unchecked
// would be set up at every start, and fail there for as long as it is stored.
Status CheckOffered(const appstate::Snapshot& app, const std::string& org_num) {
  ASSIGN_OR_RETURN(const pb::PBOrganizations offered, GetZedaVudavOrganisations(app));
  const bool found =
      std::ranges::any_of(offered.organizations(),
                          [&](const pb::PBOrganization& org) { return org.orgnum() == org_num; });
  if (found) return {};
  return NewLocalizedErrf("Du har ikke tilgang til organisasjonen %v i denne appen",
                          "You have no access to the organisation %v in this app", org_num);
}

Status SetUpPlanner(const SwitchHooks& hooks, const std::string& org_num) {
  if (hooks.setupPlanner) return hooks.setupPlanner(org_num);
  return {};
}

Status SetUp(appcore::Devadav& core, const SwitchHooks& hooks, const std::string& org_num) {
  RETURN_IF_ERROR(core.SetupWithOrgNums({org_num}));
  return SetUpPlanner(hooks, org_num);
}

// Held by a switch from its start until its set-up, or its restore, has ended. Without it a switch
// that fails could store the choice before over one that has just succeeded in the meantime. A
// switch calls the core's set-up and the planner's, which take their own locks and never come back
// here, so this one is always taken first. There is one core in the process.
std::mutex& SwitchLock() {
  static auto& lock = *new std::mutex;
  return lock;
}

// The core sends the logged-in event to the host during a switch, and the host may ask for another
// switch before its callback returns. That one is refused rather than left waiting for the first.
thread_local bool switching_on_this_thread = false;

class OneSwitch {
 public:
  OneSwitch() : lock_(SwitchLock()) { switching_on_this_thread = true; }
  ~OneSwitch() { switching_on_this_thread = false; }
  OneSwitch(const OneSwitch&) = delete;
  OneSwitch& operator=(const OneSwitch&) = delete;

 private:
  std::scoped_lock<std::mutex> lock_;
};

Error AlreadySwitching() {
  return NewLocalizedErrf("Organisasjonen byttes allerede", "The organisation is already changing");
}

// After a failed switch the choice before is stored again, for the next start, and set up now.
void Restore(appcore::Devadav& core, const SwitchHooks& hooks, const appstate::Snapshot& app,
             const std::string& refused, const std::optional<std::string>& previous) {
  const bool had_one = previous && !previous->empty();
  const Status stored = had_one ? appsetup::SetCurrentZedaVudavOrgNum(app.store(), *previous)
                                : appsetup::RemoveCurrentZedaVudavOrgNum(app.store());
  if (!stored) log::Errorf("Unable to restore the admin organisation: %v", stored.error());
  // The same number has just failed, and may work again at the next start.
  if (!had_one || *previous == refused) return;
  // Pages opened meanwhile belong to the refused organisation.
  if (hooks.forgetPrevious) hooks.forgetPrevious();
  if (const Status again = SetUp(core, hooks, *previous); !again) {
    log::Errorf("Setting up %v again failed: %v", *previous, again.error());
  }
}

// Leaves the user to choose again, as after a first login.
void Forget(const appstate::Snapshot& app) {
  if (const Status removed = appsetup::RemoveCurrentZedaVudavOrgNum(app.store()); !removed) {
    log::Errorf("Unable to forget the admin organisation: %v", removed.error());
  }
}

}  // namespace

Result<std::optional<std::string>> getCurrentZedaVudavOrgNum(const appstate::Snapshot& app) {
  return appsetup::GetCurrentZedaVudavOrgNum(app.store());
}

Result<pb::PBOrganizations> GetZedaVudavOrganisations(const appstate::Snapshot& app) {
  if (!app.CacheServer()) return Errorf("GetZedaVudavOrganisations: not initialized");
  pb::PBOrganizations all;
  RETURN_IF_ERROR(auth::GetOrganizations_PBOrganizations(app.auth(), &all));

  const std::vector<std::string> kept = AdminOrgNums(all);
  if (kept.empty()) return Errorf("not part of a valid organization");
  log::Debugf("User is part of orgNums %v", kept);

  pb::PBOrganizations admin;
  for (const pb::PBOrganization& org : all.organizations()) {
    if (std::ranges::find(kept, org.orgnum()) == kept.end()) continue;
    log::Debugf("User has access to ZedaVudav org num %v %v", org.orgnum(), org.name());
    *admin.add_organizations() = org;
  }
  return admin;
}

svc::EmptyResponse SetCurrentZedaVudavOrganisation(
    appcore::Devadav& core, const SwitchHooks& hooks,
    const svc::SetCurrentZedaVudavOrganisationRequest& request) {
  log::Debugf("SetCurrentZedaVudavOrganisation %v %v", request.orgname(), request.orgnum());
  if (switching_on_this_thread) return answers::Alert(core.snapshot(), AlreadySwitching());
  const OneSwitch switching;

  const appstate::Snapshot app = core.snapshot();
  const std::string& org_num = request.orgnum();
  if (const Status offered = CheckOffered(app, org_num); !offered) {
    return answers::Alert(app, offered.error());
  }
  const Result<std::optional<std::string>> previous = getCurrentZedaVudavOrgNum(app);
  if (!previous) return answers::Alert(app, previous.error());
  if (const Status stored = appsetup::SetCurrentZedaVudavOrgNum(app.store(), org_num); !stored) {
    return answers::Alert(app, stored.error());
  }

  if (hooks.forgetPrevious) hooks.forgetPrevious();
  const Status set_up = SetUp(core, hooks, org_num);
  if (set_up) return answers::Success();
  log::Errorf("Logging in failed: %v", set_up.error());
  Restore(core, hooks, app, org_num, *previous);
  return answers::Alert(app, set_up.error());
}

Status WithNoSwitchUnderWay(const std::function<Status()>& work) {
  if (switching_on_this_thread) return AlreadySwitching();
  const OneSwitch held;
  return work();
}

void SettleChoiceAfterLogin(appcore::Devadav& core, const SwitchHooks& hooks) {
  // A login asked for from a switch's own event callback leaves the choice to that switch.
  if (switching_on_this_thread) return;
  const OneSwitch held;
  const appstate::Snapshot app = core.snapshot();
  const Result<std::optional<std::string>> chosen = getCurrentZedaVudavOrgNum(app);
  if (!chosen || !*chosen || (*chosen)->empty()) return;
  const std::string& org_num = **chosen;
  pb::PBOrganizations all;
  if (const Result<std::string> listed = auth::GetOrganizations_PBOrganizations(app.auth(), &all);
      !listed) {
    log::Warnf("Unable to check the chosen admin organisation: %v", listed.error());
    return;
  }
  const std::vector<std::string> admitted = AdminOrgNums(all);
  if (std::ranges::find(admitted, org_num) == admitted.end()) {
    log::Info("The admin organisation chosen before is not one of this user's, and is forgotten");
    Forget(app);
    return;
  }
  // The login has set the core up for the user's organisations, and the planner still holds what
  // it took from the login before. The pages stay: their organisation stays chosen. A core that the
  // login has set up for the chosen one alone is kept as it is.
  const Status set_up = app.login().OrgNums == std::vector{org_num} ? SetUpPlanner(hooks, org_num)
                                                                    : SetUp(core, hooks, org_num);
  if (!set_up) {
    log::Errorf("Setting up the chosen admin organisation after the login failed: %v",
                set_up.error());
    Forget(app);
  }
}

Result<pb::PBOrganization> GetCurrentZedaVudavOrganisation(const appstate::Snapshot& app) {
  if (!app.CacheServer()) return Errorf("GetCurrentZedaVudavOrganisation: not initialized");
  ASSIGN_OR_RETURN(const std::optional<std::string> org_num, getCurrentZedaVudavOrgNum(app));
  if (!org_num || org_num->empty()) return Errorf("GetCurrentZedaVudavOrganisation: no orgNum");

  pb::PBOrganizations found;
  RETURN_IF_ERROR(auth::GetOrganization_SinglePBOrganization(app.auth(), *org_num, &found));
  if (found.organizations().empty()) {
    return Errorf("getCurrentZedaVudavOrganisation: unknown org num %v", *org_num);
  }
  return found.organizations(0);
}

Result<svc::EnabledFeaturesResponse> EnabledFeatures(const appstate::Snapshot& app) {
  ASSIGN_OR_RETURN(const std::optional<std::string> org_num, getCurrentZedaVudavOrgNum(app));
  svc::EnabledFeaturesResponse response;
  if (!org_num || org_num->empty()) return response;

  const bool forest_owner = companies::IsForestOwner(*org_num);
  response.set_endreportbilling(!forest_owner);
  response.set_forestownercontract(!forest_owner);
  response.set_skogfond(
      std::ranges::any_of(app.login().SyncConfig, [](const pb::ConfigSyncCollection& collection) {
        return collection.appfeature() == "Skogfond";
      }));
  return response;
}

Result<pb::PBBoolean> ZevireriredareShouldShow(const appstate::Snapshot& app) {
  ASSIGN_OR_RETURN(const std::optional<std::string> org_num, getCurrentZedaVudavOrgNum(app));
  pb::PBBoolean response;
  response.set_success(org_num && companies::HasZevireriredare(*org_num));
  return response;
}

}  // namespace ovra::adminorg
