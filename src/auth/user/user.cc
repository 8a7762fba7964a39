#include "auth/user/user.h"

#include <algorithm>

#include "auth/session/request.h"
#include "auth/session/sealed_answer.h"
#include "auth/session/stored_keys.h"
#include "base/log/call_stack.h"
#include "base/log/log.h"
#include "base/value/record.h"
#include "org/companies/registry.h"

namespace ovra::auth {
namespace {

struct VerifyUserResponse {
  std::string UserUuid;
  bool IsSuperUser = false;
};
RECORD(VerifyUserResponse) = {
    FIELD(UserUuid, "user_uuid"),
    FIELD(IsSuperUser, "isSuperUser"),
};

// The modes in which the server's answer replaces the stored record.
bool WritesOverStored(cache::CollectionMode mode) {
  return mode == cache::kWebThenCache || mode == cache::kReadWebUpdateCache ||
         mode == cache::kWebRefreshWithCacheFallback;
}

}  // namespace

Result<pb::PBUser> GetMe(Auth& auth, cache::CollectionMode mode, std::string* bytes) {
  RETURN_IF_ERROR(auth.RequireLogin());
  const uint64_t login_number = auth.login_number();
  std::string kept;
  if (WritesOverStored(mode)) {
    kept = authRequest(auth, {.path = "getMe", .mode = cache::kCacheOnly}).value_or("");
  }
  pb::PBUser me;
  // One that cannot be read, such as the page of a filtering proxy on the way, fails here, and the
  // request has already put the stored record back or asked the server again.
  ASSIGN_OR_RETURN(std::string answer, authRequest(auth, {.path = "getMe", .mode = mode}, &me));
  // Every record names its user, so an empty answer is none. The proxy has stored it all the same,
  // over the record that a start without the network reads, and that is put back.
  if (answer.empty()) {
    // The empty answer may be a copy that an earlier one left stored, and the server may have a
    // record by now.
    if (mode == cache::kCacheThenWeb) return GetMe(auth, cache::kWebThenCache, bytes);
    if (!kept.empty()) {
      Status restored;
      auth.IfStillLoggedIn(login_number, [&] { restored = KeepMe(auth, kept); });
      if (!restored) log::Warnf("Unable to keep the stored user record: %v", restored.error());
    }
    return Errorf("the user record was empty");
  }
  if (bytes != nullptr) *bytes = std::move(answer);
  return me;
}

Status KeepMe(Auth& auth, std::string_view bytes) {
  RETURN_IF_ERROR(auth.RequireLogin());
  return Send(auth, {.method = "POST",
                     .path = "getMe",
                     .body = std::string(bytes),
                     .content_type = "application/octet-stream",
                     .mode = cache::kCacheOnly});
}

Result<std::string> User(Auth& auth, bool refresh) {
  if (refresh) log::LogStackTrace("User with refresh enabled: %v", refresh);
  RETURN_IF_ERROR(auth.RequireLogin());
  const SealedAnswer record = {.path = kFieldUserPath,
                               .collection = cache::kLocalObjects,
                               .key = kUserKey,
                               .name = "user",
                               .empty_is_none = true};
  if (!refresh) {
    if (auto kept = StoredCopy(auth, record); kept && !kept->empty()) return *std::move(kept);
  }
  pb::PBOvraloggUser checked;
  return FetchSealed(auth, record, checked);
}

Result<pb::PBOvraloggUser> PBUser(Auth& auth, bool refresh) {
  ASSIGN_OR_RETURN(const std::string bytes, User(auth, refresh));
  return wire::Decode<pb::PBOvraloggUser>(bytes);
}

bool IsSuperUser(Auth& auth, cache::CollectionMode mode) {
  VerifyUserResponse verified;
  return auth.IsLoggedIn() &&
         authRequestJson(auth, {.path = "verifyuser", .mode = mode}, verified).has_value() &&
         verified.IsSuperUser;
}

std::string GetFullName(Auth& auth) {
  const Result<pb::PBOvraloggUser> user = PBUser(auth);
  return user ? Sprintf("%s %s", user->firstname(), user->lastname()) : "";
}

std::vector<std::string> OrgNumsOf(const pb::PBUser& user) {
  std::vector<std::string> org_nums;
  for (const pb::PBOrganization& org : user.orgs().organizations()) {
    org_nums.push_back(org.orgnum());
  }
  return org_nums;
}

Result<bool> IsPartOfOrgOwningCollection(Auth& auth, std::string_view collection,
                                         cache::CollectionMode mode) {
  ASSIGN_OR_RETURN(const pb::PBUser me, GetMe(auth, mode));
  const std::string owner = companies::OrgNumForPrefix(collection);
  if (owner.empty()) return Errorf("unable to find org num for collection %v", collection);
  return std::ranges::any_of(me.orgs().organizations(),
                             [&](const pb::PBOrganization& org) { return org.orgnum() == owner; });
}

}  // namespace ovra::auth
