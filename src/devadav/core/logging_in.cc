// The ways in which a user comes to be logged in.

#include "base/log/log.h"
#include "devadav/core/devadav.h"
#include "devadav/setup/org_nums.h"

namespace ovra::appcore {

auth::ActivationResult Devadav::ValidateActivationCode_PhoneNumber_Code(std::string_view phone,
                                                                        int64_t code) {
  auth::ActivationResult result =
      auth::ValidateActivationCode_PhoneNumber_Code(auth(), phone, code);
  if (!result.Success) return result;
  if (const Status set_up = SetUpAfterValidCode("Logging in failed"); !set_up) {
    return {.MissingOrg = true, .Failure = set_up.error().text()};
  }
  return result;
}

auth::EmailActivationResult Devadav::ValidateActivationCode_Email_Code(std::string_view email,
                                                                       int64_t code) {
  auth::EmailActivationResult result = auth::ValidateActivationCode_Email_Code(auth(), email, code);
  if (!result.Success) return result;
  if (const Status set_up = SetUpAfterValidCode("Email login failed"); !set_up) {
    return {.MissingOrg = true, .Failure = set_up.error().text()};
  }
  return result;
}

Status Devadav::SetUpAfterValidCode(std::string_view failure_label) {
  configureCacheRequestHeaders();
  const auto org_nums = appsetup::getOrgNumsFromAuth(env_->Auth, background_);
  const Status set_up = org_nums ? SetupWithOrgNums(*org_nums) : Status(org_nums.error());
  // Once set up, the host has been told that the user is logged in, and the other collections are
  // in use. Those that did not open are opened again at the next start.
  if (set_up || (org_nums && env_->syncDbsReady)) {
    if (!set_up) log::Errorf("%s: %v", failure_label, set_up.error());
    restoreParkedUploads();
    return {};
  }

  if (org_nums) log::Errorf("%s: %v", failure_label, set_up.error());
  // The user did not ask to leave, and the cause may be no more than a bad connection.
  if (const Status undone = Logout(Unpushed::kKeep); !undone) {
    log::Errorf("Unable to logout: %v", undone.error());
  }
  return set_up;
}

Status Devadav::SetAuthToken(std::string_view token) {
  RETURN_IF_ERROR(auth().SetAuthToken(token));
  configureCacheRequestHeaders();
  env_->jobsListCaches.clearJobsListCandidateCache();
  ASSIGN_OR_RETURN(const auto org_nums, appsetup::getOrgNumsFromAuth(env_->Auth, background_));
  RETURN_IF_ERROR(SetupWithOrgNums(org_nums));
  restoreParkedUploads();
  return {};
}

}  // namespace ovra::appcore
