// The address at which each organisation reaches the timber-trade system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "auth/tradeendpoints/environment.h"
#include "base/cache/request_handler.h"
#include "base/task/guarded.h"
#include "base/value/record.h"

namespace ovra::tradeendpoints {

using EndpointType = int32_t;

struct Endpoint {
  std::string EndpointURL;
  std::string ClientName;
  std::string ShortName;
  std::string OrgNum;
  std::string AppEnvironment;  // See SdEnv().
  EndpointType Type = 0;
  std::vector<std::string> ProductionFileUsers;

  // The address from after its "//", if it has one, up to the next point.
  std::string ClientDomainName() const;

  bool operator==(const Endpoint&) const = default;
};
RECORD(Endpoint) = {
    FIELD(EndpointURL, "endpointUrl"),
    FIELD(ClientName, "clientName"),
    FIELD(ShortName, "shortName", kOmitEmpty),
    FIELD(OrgNum, "orgNum"),
    FIELD(AppEnvironment, "appEnvironment"),
    FIELD(Type, "type"),
    FIELD(ProductionFileUsers, "productionFileUsers"),
};

// Reads one environment's list from the configuration server, and holds it for as long as it
// lives. Threads may share it.
class EndpointsFetcher {
 public:
  // Reads nothing yet; NewEndpointsFetcher() does.
  EndpointsFetcher(std::shared_ptr<cache::CacheRequestHandler> cache, SDEnvironment environment,
                   std::string_view config_server_url);

  // The server's list, and last the endpoint of the organisation that is served without the trade
  // system. `refresh` prefers the server to the cache, but only while no list is held.
  Result<std::vector<Endpoint>> GetEndpoints(bool refresh = false);

 private:
  Result<std::vector<Endpoint>> getEndpoints(bool refresh) const;

  const std::shared_ptr<cache::CacheRequestHandler> cache_;
  const SDEnvironment environment_;
  const std::string document_url_;
  task::Guarded<std::vector<Endpoint>> cached_endpoints_;
};

// A fetcher that holds its list. Without `cache`, the document is fetched directly.
Result<std::shared_ptr<EndpointsFetcher>> NewEndpointsFetcher(
    std::shared_ptr<cache::CacheRequestHandler> cache, const SDEnvironment& environment,
    std::string_view config_server_url);

}  // namespace ovra::tradeendpoints
