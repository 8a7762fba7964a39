/*
 * Sends the app's HTTP requests and decides which of them carry the user's token. The target's
 * scheme, host and port are compared with those of the configured servers, and only a match gets
 * the auth header. Without a login nothing is sent at all.
 */
#include "devadav/client/app_client.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/language/language.h"
#include "base/oqenv/oqenv.h"
#include "base/text/parse.h"
#include "base/text/unicode.h"

namespace ovra::appclient {
namespace {

// Where a connection goes.
struct Endpoint {
  std::string host;  // In lower case.
  int64_t port = 0;

  bool operator==(const Endpoint&) const = default;
};

// None for an address of which parsers might disagree on the host.
std::optional<Endpoint> EndpointOf(std::string_view address) {
  const Result<http::Url> url = http::ParseUrl(address);
  if (!url || url->host.empty() || !url->user_info.empty()) return std::nullopt;
  if (url->scheme != "http" && url->scheme != "https") return std::nullopt;

  // Filling in the default port makes an https address without a port equal to the same one with
  // ":443".
  Endpoint endpoint{.host = text::ToLower(url->Hostname()),
                    .port = url->scheme == "https" ? 443 : 80};
  if (url->Port().empty()) return endpoint;
  const Result<int64_t> port = text::ParseInt(url->Port());
  if (!port) return std::nullopt;
  endpoint.port = *port;
  return endpoint;
}

std::vector<std::string> OwnServers(const appdoc::Config& config) {
  std::vector<std::string> servers = {config.AuthServer, config.SyncServer, config.ArcGisTokens,
                                      oqenv::LocalAuthServerURL(), oqenv::LocalSyncServerURL()};
  if (!config.RequestHeaders) return servers;
  for (const auto& [service, headers] : *config.RequestHeaders) {
    // A service without a scheme is taken as https, so its port is 443 unless it names another.
    servers.push_back(service.contains("://") ? service : "https://" + service);
  }
  return servers;
}

}  // namespace

bool AppClient::MayHaveToken(std::string_view url) const {
  const std::optional<Endpoint> target = EndpointOf(url);
  if (!target) return false;

  // The proxy would pass the token on to whichever host the path names.
  const auto proxy = env_->Auth->cacheServer();
  // Only the proxy's own port is refused; another local server can still match below.
  if (proxy && http::IsLoopbackHost(target->host) && proxy->ListensOn(target->port)) return false;

  return std::ranges::any_of(OwnServers(env_->Config), [&](const std::string& server) {
    // The target has a value here, so a server address that is empty or cannot be parsed never
    // equals it. Paths play no part, and http and https on their default ports differ by port.
    return EndpointOf(server) == target;
  });
}

Result<http::Response> AppClient::Do(http::Request request) {
  if (const std::string code = language::Current(); !code.empty()) {
    request.headers.Set("Accept-Language", code);
  }
  if (!env_->Auth->IsLoggedIn()) {
    // The caller gets an ordinary 401 response, not an error, and must check the status.
    return http::Response{.status = 401, .headers = {{"Content-Type", "text/plain"}}};
  }
  // A request to any other server still goes out, with no token added. If the header cannot be set
  // for an own server, nothing is sent.
  if (MayHaveToken(request.url) && !env_->Auth->SetAuthHeader(request)) {
    return Errorf("unable to set http auth header");
  }
  return env_->httpClient->Do(std::move(request));
}

}  // namespace ovra::appclient
