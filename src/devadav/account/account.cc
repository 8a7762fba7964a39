/*
 * Answers a host's questions about the user by calling the auth layer and putting its results into
 * forms that a host can take: plain strings, encoded messages, or a result with Success or Failure
 * filled in. State lives in the Auth, and nothing is kept here. Asking for the current
 * organisation may also write: when none is chosen, the list is fetched and decoded, and its first
 * organisation with a number is stored and then answered.
 */
#include "devadav/account/account.h"

#include <algorithm>
#include <utility>

#include "auth/organisations/organisations.h"
#include "auth/user/user.h"
#include "base/log/log.h"
#include "schema/wire/wire.h"

namespace ovra::account {
namespace {

// The error is told apart by its wording alone, in either language, so these texts must follow
// those of the server.
bool SaysThatNoneIsChosen(const Error& error) {
  return error.text().contains("Organisasjon er er ikke valgt") ||
         error.text().contains("Organisation not set");
}

results::StringResult ChooseFirstOrganization(auth::Auth& auth) {
  log::Error(
      "GUI to implement GetOrganizations_PBOrganizations and then SetCurrentOrganizationNum. "
      "Using random org for now");
  constexpr char kNone[] = "Du er ikke tilknytta noen org";
  const std::optional<pb::PBOrganizations> all = GetOrganizationsNoErr(auth);
  if (!all) return {.Failure = kNone};
  // An organisation without a number is none that the user can work in, and storing its empty
  // number would choose none.
  const auto first = std::ranges::find_if(
      all->organizations(), [](const pb::PBOrganization& org) { return !org.orgnum().empty(); });
  if (first == all->organizations().end()) return {.Failure = kNone};

  // The choice is stored before it is answered, so a number that could not be saved is reported as
  // a failure.
  if (const Status stored = account::SetCurrentOrganizationNum(auth, first->orgnum()); !stored) {
    return {.Failure = stored.error().text()};
  }
  log::Infof("Sat org %v %v", first->name(), first->orgnum());
  return {.Success = first->orgnum()};
}

}  // namespace

auth::RequestResult RequestActivationCode_PhoneNumber(const appstate::Snapshot& app,
                                                      std::string_view phone) {
  return auth::RequestActivationCode_PhoneNumber(app.auth(), phone, app.config().AppName);
}

auth::EmailRequestResult RequestActivationCode_Email(const appstate::Snapshot& app,
                                                     std::string_view email) {
  return auth::RequestActivationCode_Email(app.auth(), email, app.config().AppName);
}

std::string GetAuthToken(auth::Auth& auth) {
  const Result<std::optional<std::string>> token = auth.GetAuthToken();
  if (!token) {
    log::Warnf("Unable to get auth token: %v", token.error());
    return "";
  }
  // An unreadable token and an absent one both give an empty string; only the log tells them
  // apart.
  if (!*token) log::Debug("No auth token");
  return token->value_or("");
}

Result<results::PBByteResult> GetMe(auth::Auth& auth) {
  std::string bytes;
  RETURN_IF_ERROR(auth::GetMe(auth, cache::kCacheWebRefresh, &bytes));
  return results::PBByteResult{.Bytes = std::move(bytes)};
}

std::string PhoneNumber(auth::Auth& auth) {
  const Result<pb::PBUser> me = auth::GetMe(auth, cache::kCacheThenWeb);
  return me ? me->mobilenumber() : "";
}

results::PBByteResult GetOrganizations_PBOrganizations(auth::Auth& auth) {
  return results::NewByteResult(auth::GetOrganizations_PBOrganizations(auth));
}

std::optional<pb::PBOrganizations> GetOrganizationsNoErr(auth::Auth& auth) {
  // Qualified, because argument-dependent lookup on the Auth would also find the function of the
  // same name in auth.
  const results::PBByteResult encoded = account::GetOrganizations_PBOrganizations(auth);
  pb::PBOrganizations all;
  if (!encoded.Failure.empty()) {
    log::Errorf("Unable to get org: %v", encoded.Failure);
  } else if (encoded.Bytes.empty()) {
    log::Error("Unable to get org (empty result)");
  } else if (const Status decoded = wire::Decode(encoded.Bytes, all); !decoded) {
    log::Errorf("Unable to unmarshal org: %v", decoded.error());
  } else {
    return all;
  }
  return std::nullopt;
}

results::StringResult GetCurrentOrganizationNum(auth::Auth& auth) {
  const Result<std::string> current = auth::GetCurrentOrganizationNum(auth);
  if (current) return {.Success = *current};
  // Only this error leads to a choice. Others, such as that of a user who is not logged in, are
  // passed on, so that a passing failure does not replace the organisation that the user chose.
  if (SaysThatNoneIsChosen(current.error())) return ChooseFirstOrganization(auth);
  return results::NewStringResultErr(current.error(), "Unable to load current org");
}

Status SetCurrentOrganizationNum(auth::Auth& auth, std::string_view org_num) {
  RETURN_IF_ERROR(auth::SetCurrentOrganizationNum(auth, org_num), "unable to save current org");
  return {};
}

}  // namespace ovra::account
