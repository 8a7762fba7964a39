// Who is logged in to the planner, for which organisation, and what the organisation and the
// planner's configurations switch on for them. Threads may call at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::planner {

// The logged-in planner user as an encoded PBPlannerUser. Needs the trade client's token.
ByteResult GetLoggedInUser(PlannerEnv& env, const PlannerStatePtr& state);
// The JSON of the trade client's token's claims.
ByteResult GetToken(PlannerEnv& env, const PlannerStatePtr& state);

std::string Email(PlannerEnv& env, const PlannerStatePtr& state);  // In lower case.
// The phone of the trade client's stored token; empty without one.
std::string PhoneNumber(PlannerEnv& env, const PlannerStatePtr& state);
// The authentication server's name for the user, else the trade token's, else empty.
std::string GetFullName(PlannerEnv& env, const PlannerStatePtr& state);

// Whether the login e-mail, or the e-mail of the maker's own login, is one of the organisation
// configuration's super users, without regard to case. Decided once per user for the process, once
// the configuration is there; an empty e-mail is nobody.
bool IsSuperUser(PlannerEnv& env, const PlannerStatePtr& state);

// The company registry's entry for the state's organisation.
ByteResult CurrentOrganisation(PlannerEnv& env, const PlannerStatePtr& state);  // JSON
ByteResult GetCurrentCompany(PlannerEnv& env, const PlannerStatePtr& state);    // encoded
// The registry's name of the organisation, else its number.
std::string OrgName(PlannerEnv& env, const PlannerStatePtr& state);
bool IsForestOwner(PlannerEnv& env, const PlannerStatePtr& state);
// An organisation missing from the registry has the trade system.
bool HasVsys(PlannerEnv& env, const PlannerStatePtr& state);
bool HasStandData(PlannerEnv& env, const PlannerStatePtr& state);

// The organisation configuration's switches: the first switch of the feature decides; a feature
// without one is neither enabled nor disabled.
bool IsFeatureEnabled(PlannerEnv& env, const PlannerStatePtr& state, std::string_view feature);
bool IsFeatureDisabled(PlannerEnv& env, const PlannerStatePtr& state, std::string_view feature);
// `enabledfeatures`, then every switch that is on, in order; a name may come twice.
std::vector<std::string> EnabledFeatures(PlannerEnv& env, const PlannerStatePtr& state);

// From the planner's application configuration.
int64_t RecommendedBuildVersion(PlannerEnv& env, const PlannerStatePtr& state);
int64_t KillBuildBelowVersion(PlannerEnv& env, const PlannerStatePtr& state);
std::string UpdateURL(PlannerEnv& env, const PlannerStatePtr& state);
// The field-box service's login: the authentication server's address and "/auth/rpc/login".
std::string GetBoxLogin(PlannerEnv& env, const PlannerStatePtr& state);

}  // namespace ovra::planner
