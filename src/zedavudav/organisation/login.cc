// Logging in with a code by SMS, the user record, and logging out without losing data.

#include "auth/login/login.h"
#include "auth/session/claims.h"
#include "auth/user/user.h"
#include "base/log/log.h"
#include "devadav/setup/admin_org.h"
#include "zedavudav/answers/answers.h"
#include "zedavudav/organisation/organisation.h"
#include "zedavudav/organisation/switching.h"

namespace ovra::adminorg {

pb::RequestActivationResponse RequestActivationCode(const appstate::Snapshot& app,
                                                    const pb::RequestActivationRequest& request) {
  // The request is the user's phone number alone, which stays out of the log.
  const auth::RequestResult result =
      auth::RequestActivationCode_PhoneNumber(app.auth(), request.phonenumber(), kAppName);
  pb::RequestActivationResponse response;
  response.set_invalidphonenumber(result.InvalidPhoneNumber);
  response.set_smsservicefailed(result.SmsServiceFailed);
  response.set_success(result.Success);
  response.set_failure(result.Failure);
  return response;
}

pb::ValidateActivationResponse ValidateActivationCode(
    appcore::Devadav& core, const SwitchHooks& hooks,
    const pb::ValidateActivationRequest& request) {
  // Nothing of the request is logged: the code would let whoever reads the log in while it is
  // valid, and the phone number is the user's own. The core's failure text has no field here.
  const auth::ActivationResult result =
      core.ValidateActivationCode_PhoneNumber_Code(request.phonenumber(), request.code());
  pb::ValidateActivationResponse response;
  response.set_nosessionactive(result.NoSessionActive);
  response.set_invalidphonenumber(result.InvalidPhoneNumber);
  response.set_unknownphonenumber(result.UnknownPhoneNumber);
  response.set_invalidcode(result.InvalidCode);
  response.set_success(result.Success);
  response.set_missingorg(result.MissingOrg);
  if (result.Success) SettleChoiceAfterLogin(core, hooks);
  return response;
}

svc::EmptyResponse Logout(appcore::Devadav& core, const LogoutGuard& guard) {
  log::Debug("Logout");
  const appstate::Snapshot app = core.snapshot();
  // A switch under way would store a choice again, or set the core up, after the logout.
  const auto logout = [&] {
    return WithNoSwitchUnderWay([&]() -> Status {
      // Not the core's own logout, which would delete the databases. This one also takes the
      // token out of the proxy's request headers, and lets the next login set up again.
      RETURN_IF_ERROR(core.LogoutKeepingData());
      return appsetup::RemoveCurrentZedaVudavOrgNum(core.snapshot().store());
    });
  };
  const Status done = guard ? guard(logout) : logout();
  return done ? answers::Success() : answers::Alert(app, done.error());
}

Result<svc::User> GetUser(const appstate::Snapshot& app) {
  log::Debug("GetUser");
  auth::Auth& auth = app.auth();
  ASSIGN_OR_RETURN(const pb::PBUser me, auth::PBGetMe(auth));

  if (const Result<std::string> token_app = auth::AppInToken(auth); !token_app) {
    log::Warnf("Unable to check for app in token: %v", token_app.error());
  } else if (*token_app != kAppName) {
    svc::User expired;
    expired.set_failure("Økten har gått ut, aktivér appen på nytt");
    return expired;
  }
  ASSIGN_OR_RETURN(const pb::PBLoginIdentifierType identified_by, auth::LoginIdentifierType(auth));

  svc::User user;
  user.set_mobilenumber(me.mobilenumber());
  user.set_isuserallowedtocreateneworganizations(me.isuserallowedtocreateneworganizations());
  user.set_id(me.id());
  user.set_email(me.email());
  user.set_firstname(me.firstname());
  user.set_lastname(me.lastname());
  *user.mutable_isadminfororgnums() = me.isadminfororgnums();
  user.set_loginidentifiertype(identified_by);
  return user;
}

}  // namespace ovra::adminorg
