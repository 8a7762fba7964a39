#include "auth/teams/trade_clients.h"

#include "auth/tradeendpoints/endpoints.h"
#include "base/log/log.h"
#include "org/companies/registry.h"
#include "schema/wire/wire.h"

namespace ovra::auth {
namespace {

pb::PBOrganizationClient ToClient(const tradeendpoints::Endpoint& endpoint) {
  const bool legacy = !endpoint.OrgNum.empty() && endpoint.OrgNum == companies::Grevholt().orgnum();
  pb::PBOrganizationClient client;
  client.set_endpointurl(endpoint.EndpointURL);
  client.set_clientname(endpoint.ClientName + (legacy ? " (gammel)" : ""));
  client.set_orgnum(endpoint.OrgNum);
  client.set_appenvironment(endpoint.AppEnvironment);
  client.set_type(endpoint.Type == 0 ? pb::PBOrganizationClient::RIRERORO
                                     : pb::PBOrganizationClient::OVRAGIS);
  return client;
}

}  // namespace

Result<std::string> GetRireRoroClients_PBRireroroClients(Auth& auth,
                                                         pb::PBOrganizationClients* out) {
  log::Debug("GetRireRoroClients_PBRireroroClients()");
  ASSIGN_OR_RETURN(const auto fetcher,
                   tradeendpoints::NewEndpointsFetcher(
                       auth.cacheServer(), tradeendpoints::SDEnvironment(auth.options().sdEnv),
                       auth.options().configServerURL));
  ASSIGN_OR_RETURN(const auto endpoints, fetcher->GetEndpoints());
  pb::PBOrganizationClients list;
  for (const auto& endpoint : endpoints) *list.add_clients() = ToClient(endpoint);
  if (out != nullptr) *out = list;
  return wire::Encode(list);
}

}  // namespace ovra::auth
