/*
 * Answers who is logged in and what applies to their organisation, from the state passed in. A
 * part of the state that is not there yet (trade client, authentication, configuration) gives an
 * error, an empty value, zero or false, but the state pointer itself must not be null.
 * GetLoggedInUser gathers the most: the trade token, the user record, the party register, the
 * super-user decision and the enabled features. That decision is kept in the environment and so
 * outlives a single state; the other answers are worked out anew on each call.
 */
#include "planner/account/user.h"

#include <algorithm>
#include <string>
#include <vector>

#include "auth/organisations/organisations.h"
#include "auth/user/user.h"
#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/text/unicode.h"
#include "org/companies/registry.h"
#include "rireroro/tradeclient/planner_client.h"
#include "schema/json/message_json.h"

namespace ovra::planner {
namespace {

// The pointer leads into the state's configuration, so it is valid only while that state is held.
// The search stops at the first match: with the switches A on, A off, the second is never seen.
// Names are compared exactly.
const pb::ConfigFeatureSwitch* FirstSwitch(const PlannerState& state, std::string_view feature) {
  if (!state.orgConfig) return nullptr;
  for (const pb::ConfigFeatureSwitch& entry : state.orgConfig->featureswitches()) {
    if (entry.feature() == feature) return &entry;
  }
  return nullptr;
}

std::string MakerEmail(const PlannerState& state) {
  return state.makerLoginUser ? state.makerLoginUser->email() : std::string();
}

// The scan behind IsSuperUser, run only when that has no remembered answer. The user's own address
// and the maker login's address count equally.
bool ListedAsSuperUser(const PlannerState& state) {
  if (!state.orgConfig) return false;
  const std::string maker_email = MakerEmail(state);
  for (const std::string& entry : state.orgConfig->admin().superusers()) {
    // An empty address is nobody, so an empty entry matches no one.
    if (entry.empty()) continue;
    if (text::EqualFold(entry, state.email)) return true;
    if (state.makerLoginUser && text::EqualFold(entry, maker_email)) return true;
  }
  return false;
}

// The organisation's name as the party register has it, as a contractor or else as a seller;
// the organisation number stands for it when neither search finds the organisation.
std::string RegisterName(const PlannerState& state) {
  if (state.sdClient && !state.orgNum.empty()) {
    // An organisation registered in both roles gets the name of its contractor entry. A failed
    // search, an empty list and a first entry without a name are treated alike: the next role is
    // tried, then the number serves.
    for (const std::string_view role : {"CONTRACTOR", "SELLER"}) {
      const Result<rireroro::SDRegisterSearchPartyResultList> found =
          state.sdClient->SearchParties(state.orgNum, role);
      if (found && !found->empty() && !found->front().Name.empty()) return found->front().Name;
    }
  }
  log::Debugf("Unable to get org name for org num '%v', using org num instead", state.orgNum);
  return state.orgNum;
}

}  // namespace

ByteResult GetLoggedInUser(PlannerEnv& env, const PlannerStatePtr& state) {
  if (!state->sdClient)
    return NewByteResultJustErr(Errorf("sdclient not yet ready (missing auth)"));
  const Result<tradeclient::ITokenPtr> token = state->sdClient->GetToken(false);
  if (!token) return NewByteResultJustErr(token.error());
  // The call can succeed and still give a null token. The lines below dereference it, so both
  // cases must have returned by now.
  if (!*token) return NewByteResultJustErr(Errorf("no token from the trade client"));

  pb::PBPlannerUser user;
  user.set_issuperuser(IsSuperUser(env, state));
  for (const std::string& flag : EnabledFeatures(env, state)) user.add_enabledflags(flag);
  // A missing user record does not fail the call. The name then comes from the token, and the user
  // id and the administrator flag stay unset.
  const Result<pb::PBUser> me =
      state->Auth ? auth::PBGetMe(*state->Auth) : Result<pb::PBUser>(Errorf("no auth"));
  if (me) {
    user.set_name(me->firstname() + " " + me->lastname());
    user.set_ovragisuserid(me->id());
    // An empty number in the record names no organisation, not even while none is logged in to.
    const std::vector<std::string> administered = auth::AdministeredNumbers(*me);
    user.set_iscontractororgadmin(std::ranges::find(administered, state->orgNum) !=
                                  administered.end());
  } else {
    user.set_name((*token)->GetFullName());
  }
  user.set_phonenumber((*token)->GetPhone());
  user.set_emailaddress(state->sdClient->GetEmail());
  user.set_orgnum(state->orgNum);
  // This can cost two searches in the register on each call, as the name is not kept.
  user.set_orgname(RegisterName(*state));
  user.set_role((*token)->GetRole());
  return NewByteResultProto(user);
}

ByteResult GetToken(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->sdClient) {
    return NewByteResultErr(Errorf("sdclient not yet ready (missing auth)"),
                            "Klarte ikke laste token/nøkkel");
  }
  const Result<tradeclient::ITokenPtr> token = state->sdClient->GetToken(false);
  if (!token || !*token) {
    // The client's own error is passed on when there is one; a null token has none, so it gets a
    // text here.
    return NewByteResultErr(token ? Errorf("no token") : token.error(),
                            "Klarte ikke laste token/nøkkel");
  }
  const Result<ValueMap> payload = (*token)->Payload();
  if (!payload) return NewByteResultErr(payload.error(), "Klarte ikke lese token/nøkkel");
  return NewByteResultJSON(Value(*payload));
}

std::string Email(PlannerEnv&, const PlannerStatePtr& state) { return text::ToLower(state->email); }

std::string PhoneNumber(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->sdClient) return "";
  // Reads the token already stored, where GetFullName calls GetToken. A failure and a null token
  // both give an empty phone number.
  const Result<tradeclient::ITokenPtr> token = state->sdClient->CachedToken();
  return token && *token ? (*token)->GetPhone() : "";
}

std::string GetFullName(PlannerEnv&, const PlannerStatePtr& state) {
  if (state->Auth) {
    std::string name = auth::GetFullName(*state->Auth);
    // An empty name from the authentication server counts as no answer, so the trade token is
    // tried next.
    if (!name.empty()) return name;
  }
  if (!state->sdClient) return "";
  const Result<tradeclient::ITokenPtr> token = state->sdClient->GetToken(false);
  return token && *token ? (*token)->GetFullName() : "";
}

bool IsSuperUser(PlannerEnv& env, const PlannerStatePtr& state) {
  // Without the organisation configuration nobody is known to be one yet: nothing is decided.
  if (!state->orgConfig) return false;
  // The pair of addresses is the key, lowered so that spellings that differ only in case share one
  // decision. The same user with another maker login is decided separately.
  const std::string email = text::ToLower(state->email);
  const std::string maker_email = text::ToLower(MakerEmail(*state));
  // Tests whether a decision exists, not what it is: a remembered false is returned here too,
  // without a new scan.
  if (const std::optional<bool> known = env.superUsers().Find(email, maker_email)) return *known;
  // Reached only with a configuration in place. Remembering a false before that would lock a super
  // user out for the rest of the process.
  return env.superUsers().Remember(email, maker_email, ListedAsSuperUser(*state));
}

ByteResult CurrentOrganisation(PlannerEnv&, const PlannerStatePtr& state) {
  const companies::Company* company = companies::ByOrgNum(state->orgNum);
  if (company == nullptr) return NewByteResultMsg("Unable to find current org");
  return NewByteResultJSON(*company);
}

ByteResult GetCurrentCompany(PlannerEnv&, const PlannerStatePtr& state) {
  const companies::Company* company = companies::ByOrgNum(state->orgNum);
  if (company == nullptr) return NewByteResultMsg("Unknown company '%v'", state->orgNum);
  return NewByteResultProto(*company);
}

std::string OrgName(PlannerEnv&, const PlannerStatePtr& state) {
  const companies::Company* company = companies::ByOrgNum(state->orgNum);
  // A registry entry with an empty name is treated like a missing entry.
  return company != nullptr && !company->name().empty() ? company->name() : state->orgNum;
}

bool IsForestOwner(PlannerEnv&, const PlannerStatePtr& state) {
  return companies::IsForestOwner(state->orgNum);
}

bool HasVsys(PlannerEnv&, const PlannerStatePtr& state) {
  return companies::HasVsys(state->orgNum);
}

bool HasStandData(PlannerEnv&, const PlannerStatePtr& state) {
  return companies::HasStandFata(state->orgNum);
}

bool IsFeatureEnabled(PlannerEnv&, const PlannerStatePtr& state, std::string_view feature) {
  const pb::ConfigFeatureSwitch* entry = FirstSwitch(*state, feature);
  return entry != nullptr && entry->enabled();
}

bool IsFeatureDisabled(PlannerEnv&, const PlannerStatePtr& state, std::string_view feature) {
  const pb::ConfigFeatureSwitch* entry = FirstSwitch(*state, feature);
  return entry != nullptr && !entry->enabled();
}

std::vector<std::string> EnabledFeatures(PlannerEnv& env, const PlannerStatePtr& state) {
  if (!state->orgConfig) return {};
  // These names are taken as they are: a switch that is off does not remove a name listed here.
  std::vector<std::string> features(state->orgConfig->enabledfeatures().begin(),
                                    state->orgConfig->enabledfeatures().end());
  for (const pb::ConfigFeatureSwitch& entry : state->orgConfig->featureswitches()) {
    // Asks by name instead of reading this entry, so the first switch decides for later ones of
    // the same name. A on, A off adds A twice; A off, A on adds nothing.
    if (IsFeatureEnabled(env, state, entry.feature())) features.push_back(entry.feature());
  }
  return features;
}

int64_t RecommendedBuildVersion(PlannerEnv&, const PlannerStatePtr& state) {
  return state->appConfig ? state->appConfig->RecommendedBuild : 0;
}

// Without the application configuration the limit is 0, and no positive build number lies below
// that.
int64_t KillBuildBelowVersion(PlannerEnv&, const PlannerStatePtr& state) {
  return state->appConfig ? state->appConfig->KillBuildBelow : 0;
}

std::string UpdateURL(PlannerEnv&, const PlannerStatePtr& state) {
  return state->appConfig ? state->appConfig->UpdateURL : "";
}

std::string GetBoxLogin(PlannerEnv&, const PlannerStatePtr&) {
  // The application configuration's own `boxLogin` is not read: the default address serves.
  log::Errorf("Unable to get app config: %v", "");
  return GetSettings().Servers.Auth.value() + "/auth/rpc/login";
}

}  // namespace ovra::planner
