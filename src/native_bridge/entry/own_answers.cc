#include "native_bridge/entry/own_answers.h"

#include "base/language/language.h"
#include "devadav/account/org_admin.h"
#include "devadav/core/process.h"
#include "devadav/texts/translate.h"
#include "org/orgconfig/sync_collections.h"
#include "zedavudav/answers/answers.h"

namespace ovra::native_bridge {
namespace {

svc::EmptyResponse Answered(bool success) {
  svc::EmptyResponse response;
  response.set_success(success);
  return response;
}

}  // namespace

svc::EmptyResponse Impersonate(auth::Auth& auth, const pb::PBBoolean& request) {
  auth.SetImpersonateEnabled(request.success());
  return answers::Success();
}

svc::EmptyResponse SetTimeZoneFromUTCOffset(const pb::PBInteger& request) {
  appcore::SetTimeZoneFromUTCOffset(request.value());
  return answers::Success();
}

svc::EmptyResponse IsLoggedIn(const appstate::Snapshot& app) {
  return Answered(app.auth().IsLoggedIn());
}

svc::EmptyResponse OrgAdminSetCurrentOrgNum(const appstate::Snapshot& app,
                                            const pb::PBString& request) {
  if (const Status stored = account::OrgAdminSetCurrentOrgNum(app.auth(), request.value());
      !stored) {
    return answers::Alert(app, stored.error());
  }
  return answers::Success();
}

pb::PBString AliasForCollection(const appstate::Snapshot& app, const pb::PBString& request) {
  const std::string alias = orgconfig::AliasForColl(app.login().SyncConfig, request.value());
  pb::PBString answer;
  answer.set_value(apptexts::Translate(alias, language::Current()));
  return answer;
}

}  // namespace ovra::native_bridge
