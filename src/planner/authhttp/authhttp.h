// How the planner's requests to outside services get their language, configured headers and
// credentials, and what happens when the timber-trade system refuses the user's login: the
// client of the map services, the planner's preparer and sniffer for a WrappyClient, and the
// settings that it hands the caching proxy. Threads may send at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "org/appconfig/custom_headers.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "rireroro/tradeclient/planner_client.h"

namespace ovra::planner {

// Adds the language and the configured headers, filled with the trade client's token, to each
// request to a configured service, and sends it with the inner client. The headers of a service
// go only to that host or a subdomain, on its port and below its path: the token they carry
// never reaches a host whose URL merely mentions the service. Threads may share it.
class AuthedHttpClient final : public http::InternetClient {
 public:
  AuthedHttpClient(std::shared_ptr<http::InternetClient> c,
                   std::shared_ptr<tradeclient::PlannerClient> sd_client,
                   appconfig::OvraloggCustomHeadersServices headers)
      : c_(std::move(c)), sd_client_(std::move(sd_client)), headers_(std::move(headers)) {}

  Result<http::Response> Do(http::Request request) override;

 private:
  const std::shared_ptr<http::InternetClient> c_;
  const std::shared_ptr<tradeclient::PlannerClient> sd_client_;
  const appconfig::OvraloggCustomHeadersServices headers_;
};

// Adds the operator's key, and the credentials of the provider that the state chooses: the trade
// system's identity-service bearer, else the maker's own bearer, else the trade system's basic
// authentication. Fails without a trade client, which leaves the request unsent.
Status PrepareRequest(PlannerEnv& env, const PlannerStatePtr& state, http::Request& request);
Status prepareOqAuthHeader(PlannerEnv& env, const PlannerStatePtr& state, http::Request& request);
Status prepareSdBearerAuthHeader(PlannerEnv& env, const PlannerStatePtr& state,
                                 http::Request& request);
Status prepareSdAuthHeader(const tradeclient::PlannerClient* client, http::Request& request);

// Logs the user out when the trade system refused their login (400 from its token endpoint), at
// most once while the token stays gone, and tells the host.
void SniffResponse(PlannerEnv& env, const PlannerStatePtr& state, const http::Request& request,
                   const Result<http::Response>& answer);
void logoutIfUnauthorized(PlannerEnv& env, const PlannerStatePtr& state,
                          const http::Request& request, const http::Response* answer);

// The planner's HTTP client between PrepareRequest and SniffResponse, each with the state as it is
// then. `env` must outlive it; threads may share it.
std::shared_ptr<http::InternetClient> NewHttpLogoutClientWithAuth(PlannerEnv& env);

// A request that no bearer is added to further on.
Result<http::Request> newHttpRequestWithNoopAuth(std::string_view method, std::string_view url,
                                                 std::string body);

IntResult CachePort(PlannerEnv& env, const PlannerStatePtr& state);
// Each "[CACHEPORT]" in the replacement becomes the caching proxy's port.
void SetBodyReplacement(PlannerEnv& env, const PlannerStatePtr& state, std::string_view key,
                        std::string_view url_part, std::string_view excluded_url_part,
                        std::string_view search, std::string_view replacement,
                        std::string_view content_type);
void SetCollectionMode(PlannerEnv& env, const PlannerStatePtr& state, std::string_view collection,
                       std::string_view mode);
// Nothing here looks the address up: always empty.
std::string GetIp(PlannerEnv& env, const PlannerStatePtr& state);

}  // namespace ovra::planner
