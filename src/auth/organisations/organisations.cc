/*
 * Keeps two organisation numbers in the cache, the one worked in and the one administered, and
 * corrects them against what the server answers. The user's own list passes through FetchAndChoose
 * to handleServerOrganisations, which keeps a stored number that is still listed and otherwise
 * stores the first one listed. Reading the current number asks the server only if nothing is
 * stored, while the administered number is checked against the user record at each read. The
 * setters store what they are given unchecked, so a wrong number stays until the next such list or
 * read.
 */
#include "auth/organisations/organisations.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "auth/session/request.h"
#include "auth/session/stored_keys.h"
#include "auth/user/user.h"
#include "base/cache/values.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/text/lists.h"

namespace ovra::auth {
namespace {

// A failed removal is logged and goes no further, so callers carry on and the old number may still
// be stored.
void ClearCurrentOrganization(Auth& auth) {
  const Status removed = cache::RemoveFromCache(*auth.store(), kCurrentOrganizationKey);
  if (!removed) log::Errorf("Unable to clear org from cache: %v", removed.error());
}

// Answers the current organisation, after making it one of those that the server just listed.
Result<std::string> handleServerOrganisations(Auth& auth, const pb::PBOrganizations& listed) {
  const auto& orgs = listed.organizations();
  // An organisation without a number is none that the user can work in.
  const auto first = std::ranges::find_if(
      orgs, [](const pb::PBOrganization& org) { return !org.orgnum().empty(); });
  // A list whose entries all lack a number ends here just as an empty one does. The stored choice
  // is cleared before the error, so that the next read asks the server instead of answering it.
  if (first == orgs.end()) {
    ClearCurrentOrganization(auth);
    return NewLocalizedError(
        {"Du er ikke tilknyttet noen organisasjon", "You are not part of an organisation"});
  }

  // A failed read counts as nothing stored, and the first listed organisation takes over.
  std::string current =
      cache::StringFromCacheDefaultEmpty(*auth.store(), kCurrentOrganizationKey).value_or("");
  // With B stored, the list A, B keeps B, while the list C, A falls through to C. An empty number
  // must skip the comparison, or it would match an organisation that is listed without one.
  if (!current.empty()) {
    const auto is_current = [&](const pb::PBOrganization& org) { return org.orgnum() == current; };
    if (std::ranges::any_of(orgs, is_current)) return current;
    ClearCurrentOrganization(auth);
  }

  const std::string& chosen = first->orgnum();
  // If the write fails the number is still answered; only the storing is lost, and a later read
  // can choose again.
  if (const Status saved = SetCurrentOrganizationNum(auth, chosen)) {
    log::Infof("Sat current org to %v", chosen);
  } else {
    log::Errorf("Unable to set org: %v", saved.error());
  }
  return chosen;
}

// Only a list of the user's own organisations may choose the current one: the list of all of them
// would make the user work in one that they are no member of.
enum class Listed { kOwn, kAll };

Result<std::string> FetchAndChoose(Auth& auth, const Call& call, pb::PBOrganizations* out,
                                   Listed listed_kind = Listed::kOwn) {
  pb::PBOrganizations listed;
  // One that cannot be read, such as the page of a filtering proxy on the way, fails here, and the
  // request has already put the stored list back or asked the server again.
  ASSIGN_OR_RETURN(std::string bytes, authRequest(auth, call, &listed));
  if (listed_kind == Listed::kOwn) {
    static_cast<void>(handleServerOrganisations(auth, listed));  // An empty list is an answer too.
  }
  // Moved last, because handleServerOrganisations reads the same message.
  if (out != nullptr) *out = std::move(listed);
  return bytes;
}

// A warning is enough here: GetCurrentOrgAdminOrgNum compares a leftover number with the user
// record before answering it.
void clearCurrentOrgAdminOrgNum(Auth& auth) {
  const Status removed = cache::RemoveFromCache(*auth.store(), kCurrentOrgAdminKey);
  if (!removed) log::Warnf("Unable to clear current org admin org num: %v", removed.error());
}

}  // namespace

Result<pb::PBOrganizations> GetOrganizations(Auth& auth) {
  pb::PBOrganizations orgs;
  RETURN_IF_ERROR(GetOrganizations_PBOrganizations(auth, &orgs));
  return orgs;
}

Result<std::string> GetOrganizations_PBOrganizations(Auth& auth, pb::PBOrganizations* out) {
  log::Debug("GetOrganizations()");
  return FetchAndChoose(auth, {.path = "admin/setup/organizations"}, out);
}

Result<std::string> GetAllOrganizations_PBOrganizations(Auth& auth, pb::PBOrganizations* out,
                                                        cache::CollectionMode mode) {
  log::Debug("GetAllOrganizations()");
  return FetchAndChoose(auth, {.path = "admin/setup/allorganizations", .mode = mode}, out,
                        Listed::kAll);
}

// Uses Fetch and not FetchAndChoose, so looking up an organisation leaves the current one as it
// is.
Result<std::string> GetOrganization_SinglePBOrganization(Auth& auth, std::string_view org_num,
                                                         pb::PBOrganizations* out) {
  log::Debugf("GetOrganization(orgNum: %v)", org_num);
  const Call call = {.path = Below("admin/setup/organization", org_num)};
  ASSIGN_OR_RETURN(const auto orgs, Fetch<pb::PBOrganizations>(auth, call));
  if (out != nullptr) *out = orgs;
  return wire::Encode(orgs);
}

// May take two requests: without a stored number the list is fetched and a number chosen first.
Result<std::string> GetCurrentOrganization_PBOrganization(Auth& auth) {
  ASSIGN_OR_RETURN(const std::string org_num, GetCurrentOrganizationNum(auth));
  return GetOrganization_SinglePBOrganization(auth, org_num);
}

Result<std::string> GetCurrentOrganizationNum(Auth& auth) {
  ASSIGN_OR_RETURN(std::string stored,
                   cache::StringFromCacheDefaultEmpty(*auth.store(), kCurrentOrganizationKey));
  if (!stored.empty()) return stored;
  // GetOrganizations has already chosen from this list, but drops the number. The second run
  // yields it, or the error for a user who has none.
  ASSIGN_OR_RETURN(const pb::PBOrganizations listed, GetOrganizations(auth));
  return handleServerOrganisations(auth, listed);
}

Status SetCurrentOrganizationNum(Auth& auth, std::string_view org_num) {
  return cache::BytesToCache(*auth.store(), kCurrentOrganizationKey, org_num);
}

// Keeps the order of the user record, because GetCurrentOrgAdminOrgNum falls back to the first.
std::vector<std::string> AdministeredNumbers(const pb::PBUser& me) {
  std::vector<std::string> numbers;
  std::ranges::copy_if(me.isadminfororgnums(), std::back_inserter(numbers),
                       [](const std::string& number) { return !number.empty(); });
  return numbers;
}

Result<std::string> GetCurrentOrgAdminOrgNum(Auth& auth) {
  log::Debug("GetCurrentOrgAdminOrgNum");
  const auto stored = cache::StringFromCacheDefaultEmpty(*auth.store(), kCurrentOrgAdminKey);
  if (!stored) log::Warnf("Unable to get current org admin org num: %v", stored.error());

  // If the user record cannot be had, the call ends here and the stored number is left alone.
  ASSIGN_OR_RETURN(const pb::PBUser me, GetMe(auth, cache::kWebThenCache));
  const std::vector<std::string> administered = AdministeredNumbers(me);
  if (administered.empty()) {
    clearCurrentOrgAdminOrgNum(auth);
    return NewLocalizedError({"Du er ikke administrator for noen organisasjoner",
                              "You are not the administrator for any organizations"});
  }
  // With D and E administered, a stored E is answered, while a stored F gives D. An empty stored
  // number cannot match, since AdministeredNumbers drops empty ones.
  if (stored && text::ContainsString(administered, *stored)) return stored;
  static_cast<void>(SetCurrentOrgAdminOrgNum(auth, administered[0]));  // Else it is chosen again.
  return administered[0];
}

Status SetCurrentOrgAdminOrgNum(Auth& auth, std::string_view org_num) {
  return cache::BytesToCache(*auth.store(), kCurrentOrgAdminKey, org_num);
}

// The order is that of the organisation list, not of the rights: the list E, C, D with rights to
// D, E gives E, D.
Result<pb::PBOrganizations> GetOrgAdminOrganizations(Auth& auth) {
  ASSIGN_OR_RETURN(const pb::PBOrganizations orgs, GetOrganizations(auth));
  ASSIGN_OR_RETURN(const pb::PBUser me, GetMe(auth, cache::kWebThenCache));
  const std::vector<std::string> numbers = AdministeredNumbers(me);
  pb::PBOrganizations administered;
  for (const pb::PBOrganization& org : orgs.organizations()) {
    if (text::ContainsString(numbers, org.orgnum())) {
      *administered.add_organizations() = org;
    }
  }
  return administered;
}

}  // namespace ovra::auth
