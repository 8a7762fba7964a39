// Logging in to the admin app, the organisations that may use it, and the one that the user works
// in: the current admin organisation, kept in the core's key/value store until logout.
//
//   const svc::EmptyResponse switched =
//       adminorg::SetCurrentZedaVudavOrganisation(core, hooks, request);
//
// Any thread may call these. Each reads the stored organisation afresh. Switches run one at a time,
// each with its set-up and any restore, so of two at once the later one is what stays chosen; a
// logout waits for the switch under way.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "auth/session/auth.h"
#include "base/error/error.h"
#include "devadav/core/devadav.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::adminorg {

// The app name that codes are asked for in, and that the token must have been issued to.
inline constexpr char kAppName[] = "Zedavudav";

// What a switch of organisation needs of the service that owns the pages and the planner.
struct SwitchHooks {
  // Forgets the open pages of the organisation before, and its cached jobs.
  std::function<void()> forgetPrevious;
  // Sets the planner up for the organisation that the core has just been set up for.
  std::function<Status(const std::string& org_num)> setupPlanner;
};

// Runs a logout with whatever must be shut meanwhile shut, and answers its error.
using LogoutGuard = std::function<Status(const std::function<Status()>& logout)>;

// --- Logging in and out. These never answer an error.

pb::RequestActivationResponse RequestActivationCode(const appstate::Snapshot& app,
                                                    const pb::RequestActivationRequest& request);
// On success the user's organisations are set up, and an organisation chosen in an earlier session
// stays chosen only if this user may use it. One that stays is then set up as by a switch, without
// forgetting its pages.
pb::ValidateActivationResponse ValidateActivationCode(appcore::Devadav& core,
                                                      const SwitchHooks& hooks,
                                                      const pb::ValidateActivationRequest& request);

// Leaves the authentication server, forgets the token and the current admin organisation, and
// keeps every database. The next login sets up again, whatever its organisations. It waits for a
// switch under way; one asked for from a switch's own event callback is refused.
svc::EmptyResponse Logout(appcore::Devadav& core, const LogoutGuard& guard);

// --- The user and the organisations

// A token of another app answers only `failure`, so that the host asks for a new activation.
Result<svc::User> GetUser(const appstate::Snapshot& app);

// The user's organisations that may use the admin app, in the server's order.
Result<pb::PBOrganizations> GetZedaVudavOrganisations(const appstate::Snapshot& app);

// Accepts only one of GetZedaVudavOrganisations(); failures are alerts. When the core or the
// planner cannot be set up for it, the choice before (or none) is stored and set up again. A switch
// waits for the one under way; one that the host asks for on that switch's own thread, from the
// callback of an event that it sends, is refused. A host must not make a callback wait for a switch
// on another thread.
svc::EmptyResponse SetCurrentZedaVudavOrganisation(
    appcore::Devadav& core, const SwitchHooks& hooks,
    const svc::SetCurrentZedaVudavOrganisationRequest& request);

Result<pb::PBOrganization> GetCurrentZedaVudavOrganisation(const appstate::Snapshot& app);

// All false while no organisation is chosen.
Result<svc::EnabledFeaturesResponse> EnabledFeatures(const appstate::Snapshot& app);
Result<pb::PBBoolean> ZevireriredareShouldShow(const appstate::Snapshot& app);

// None until one is chosen; only a failure of the store is an error.
Result<std::optional<std::string>> getCurrentZedaVudavOrgNum(const appstate::Snapshot& app);

// --- Any organisation that the authentication server knows, as search results "Name (number)"

// The one with exactly this number; no results when there is none.
Result<svc::DetailsSearchResponse> queryOrgByOrgNum(auth::Auth& auth, std::string_view org_num);
// Those whose name, or else whose number, contains the query in any letter case; a blank query
// answers every one that has a number.
Result<svc::DetailsSearchResponse> queryOrgByNameOrPlace(auth::Auth& auth, std::string_view query);

// "Name (number)".
std::string DisplayText(std::string_view name, std::string_view org_num);

}  // namespace ovra::adminorg
