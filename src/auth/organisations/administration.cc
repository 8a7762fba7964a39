/*
 * Each function describes one request to the server as a Call and hands it to Send, where only
 * success or failure matters, or to Fetch, which gives the answer as a message. The two lookups
 * ask for kWebNoCache, so that their answers are not taken from the cache.
 */
#include "auth/organisations/administration.h"

#include "auth/session/request.h"
#include "base/http/url.h"
#include "base/log/log.h"

namespace ovra::auth {

// The organisation arrives already encoded. Only its size is logged, not its content.
Status PutOrganization_PBOrganization(Auth& auth, std::string_view org_num,
                                      std::string_view bytes) {
  log::Debugf("PutOrganization(orgNum: %v, orgBytes %v bytes)", org_num, bytes.size());
  return Send(auth,
              PostEncoded(Below("admin/setup/organization", org_num), bytes, pb::PBOrganization()));
}

Status AddOrgAdminUser(Auth& auth, const pb::PBUser2Add& user) {
  log::Debug("AddOrgAdminUser");
  ASSIGN_OR_RETURN(const Call call, PostMessage("useradmin/addUser", user));
  return Send(auth, call);
}

Result<pb::PBOrgsHasAdmin> CheckIfOrgsHasAdmin(Auth& auth, const pb::PBOrgsHasAdmin& request) {
  log::Debug("CheckIfOrgsHasAdmin");
  ASSIGN_OR_RETURN(const Call call, PostMessage("useradmin/checkIfAdmin", request));
  return Fetch<pb::PBOrgsHasAdmin>(auth, call);
}

Result<pb::PBOrganization> LookupContractorOrg(Auth& auth, std::string_view org_num) {
  return Fetch<pb::PBOrganization>(
      auth, {.path = Below("admin/setup/contractorLookup", org_num), .mode = cache::kWebNoCache});
}

Result<pb::PBOrganizations> SearchContractors(Auth& auth, std::string_view org_num,
                                              std::string_view search_text) {
  // An empty argument is left out instead of being sent as a blank value. Encode escapes the rest,
  // so a search text with a space or "&" stays one value.
  http::Query query;
  if (!org_num.empty()) query.Set("orgNum", org_num);
  if (!search_text.empty()) query.Set("q", search_text);
  return Fetch<pb::PBOrganizations>(
      auth, {.path = "admin/setup/contractorSearch?" + query.Encode(), .mode = cache::kWebNoCache});
}

}  // namespace ovra::auth
