#include "auth/tradeendpoints/endpoints.h"

#include "base/http/client.h"
#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/task/single_flight.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "proxy/memcache/memcache.h"

namespace ovra::tradeendpoints {
namespace {

using Flights = task::SingleFlight<Result<std::vector<Endpoint>>>;

Flights& Reads() {
  static auto* const reads = new Flights;
  return *reads;
}

Endpoint FjellvangEndpoint(const SDEnvironment& environment) {
  return {.EndpointURL = GetSettings().TimberTrade.FakeVhEndpointUrl.value(),
          .ClientName = "FJELLVANG uten VH",
          .OrgNum = companies::Fjellvang().orgnum(),
          .AppEnvironment = environment.String()};
}

}  // namespace

std::string Endpoint::ClientDomainName() const {
  const text::CutResult scheme = text::Cut(EndpointURL, "//");
  return std::string(text::Cut(scheme.found ? scheme.after : scheme.before, ".").before);
}

EndpointsFetcher::EndpointsFetcher(std::shared_ptr<cache::CacheRequestHandler> cache,
                                   SDEnvironment environment, std::string_view config_server_url)
    : cache_(std::move(cache)),
      environment_(std::move(environment)),
      document_url_(Sprintf("%s/rireroro/endpoints.%sjson", text::TrimRight(config_server_url, "/"),
                            environment_.String())) {}

Result<std::vector<Endpoint>> EndpointsFetcher::GetEndpoints(bool refresh) {
  if (auto held = cached_endpoints_.Load(); !held.empty()) return held;
  // The key names the document, so that no fetcher gets the list of another environment.
  ASSIGN_OR_RETURN(auto endpoints, Reads().Do("get endpoint single flight " + document_url_,
                                              [&] { return getEndpoints(refresh); }));
  cached_endpoints_.Store(endpoints);
  return endpoints;
}

Result<std::vector<Endpoint>> EndpointsFetcher::getEndpoints(bool refresh) const {
  http::Request request{
      .url = document_url_,
      .headers = {{cache::kCollectionHeader, "mapcache"},
                  {cache::kModeHeader, refresh ? cache::kWebThenCache : cache::kCacheThenWeb},
                  {cache::kExpirationHeader, "3600"}}};
  ASSIGN_OR_RETURN(const auto answer, cache_->HandleRequest(std::move(request)));
  if (answer.StatusCode != 200) {
    return Errorf("bad status code: %d from endpoint %v", answer.StatusCode, document_url_);
  }
  ASSIGN_OR_RETURN(auto endpoints, ParseJson<std::vector<Endpoint>>(answer.Body));
  endpoints.push_back(FjellvangEndpoint(environment_));
  return endpoints;
}

Result<std::shared_ptr<EndpointsFetcher>> NewEndpointsFetcher(
    std::shared_ptr<cache::CacheRequestHandler> cache, const SDEnvironment& environment,
    std::string_view config_server_url) {
  if (config_server_url.empty()) return Errorf("configServerURL is required");
  if (!cache) {
    cache = memcache::New(std::make_shared<http::Client>(http::ClientOptions{.timeout = 30s}),
                          memcache::HTTPS);
  }
  auto fetcher =
      std::make_shared<EndpointsFetcher>(std::move(cache), environment, config_server_url);
  if (!fetcher->GetEndpoints()) {
    log::Warn("Unable to get endpoints, trying web refresh");
    RETURN_IF_ERROR(fetcher->GetEndpoints(/*refresh=*/true), "failed to get endpoints");
  }
  return fetcher;
}

}  // namespace ovra::tradeendpoints
