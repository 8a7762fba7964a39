// Finding any organisation that the authentication server knows, for the details pages and tables.

#include "auth/organisations/organisations.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "zedavudav/organisation/organisation.h"

namespace ovra::adminorg {
namespace {

Result<pb::PBOrganizations> AllOrganisations(auth::Auth& auth) {
  pb::PBOrganizations all;
  RETURN_IF_ERROR(auth::GetAllOrganizations_PBOrganizations(auth, &all, cache::kCacheThenWeb));
  return all;
}

void AddResult(svc::DetailsSearchResponse& response, const pb::PBOrganization& org) {
  svc::DetailsSearchResponseResult& result = *response.add_results();
  result.set_displayvalue(DisplayText(org.name(), org.orgnum()));
  result.set_id(org.orgnum());
}

bool Matches(const pb::PBOrganization& org, std::string_view query) {
  return text::ToLower(org.name()).contains(query) || text::ToLower(org.orgnum()).contains(query);
}

}  // namespace

std::string DisplayText(std::string_view name, std::string_view org_num) {
  return Sprintf("%s (%s)", name, org_num);
}

Result<svc::DetailsSearchResponse> queryOrgByOrgNum(auth::Auth& auth, std::string_view org_num) {
  ASSIGN_OR_RETURN(const pb::PBOrganizations all, AllOrganisations(auth));
  svc::DetailsSearchResponse response;
  for (const pb::PBOrganization& org : all.organizations()) {
    if (org.orgnum() != org_num) continue;
    AddResult(response, org);
    break;
  }
  return response;
}

Result<svc::DetailsSearchResponse> queryOrgByNameOrPlace(auth::Auth& auth, std::string_view query) {
  ASSIGN_OR_RETURN(const pb::PBOrganizations all, AllOrganisations(auth));
  const std::string wanted = text::ToLower(text::TrimSpace(query));
  svc::DetailsSearchResponse response;
  for (const pb::PBOrganization& org : all.organizations()) {
    if (!org.orgnum().empty() && (wanted.empty() || Matches(org, wanted))) AddResult(response, org);
  }
  return response;
}

}  // namespace ovra::adminorg
