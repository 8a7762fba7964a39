/*
 * Makes a caching proxy that a test can use and restart, with outgoing requests kept to loopback
 * hosts. The proxy gets its configuration from a source that fetches documents below a base
 * address, through a loopback client of its own. The folder, clock, address and client options
 * outlive each server, so a restart builds the next one from the same parts.
 */
#include "testing/proxy/proxy.h"

#include <cstdlib>

#include "base/http/client.h"
#include "base/http/errors.h"
#include "base/log/log.h"

namespace ovra::fixture {
namespace {

class PlainConfigSource final : public cache::ConfigSource {
 public:
  explicit PlainConfigSource(std::string_view url) : url_(url) {}

  Result<http::Response> Fetch(const Context& ctx, std::string_view path) override {
    ASSIGN_OR_RETURN(http::Response response,
                     client_->Do({.url = Sprintf("%s/%s", url_, path), .context = ctx}));
    // Any status but 200, a 204 too, becomes an error that names the path, so a caller gets no
    // other answer as a document.
    if (response.status != 200) return Errorf("%s: %s", path, response.StatusLine());
    return response;
  }

  http::Url URL() const override { return http::SplitUrl(url_); }

 private:
  const std::string url_;
  const std::shared_ptr<http::InternetClient> client_ = LoopbackClient();
};

}  // namespace

std::shared_ptr<cache::ConfigSource> ConfigSourceAt(std::string_view url) {
  return std::make_shared<PlainConfigSource>(url);
}

std::shared_ptr<http::InternetClient> LoopbackClient(http::ClientOptions options) {
  return std::make_shared<http::FunctionClient>(
      [client = std::make_shared<http::Client>(std::move(options))](
          http::Request request) -> Result<http::Response> {
        // The host is checked before anything is sent, so a request for another host fails without
        // touching the network.
        if (!http::IsLoopbackHost(http::SplitUrl(request.url).Hostname())) {
          return http::NewUrlError(request.method, request.url, Error(http::kDnsFailure));
        }
        return client->Do(std::move(request));
      });
}

Proxy::Proxy(const Clock& clock, std::string_view config_url, http::ClientOptions upstream)
    : clock_(clock), config_url_(config_url), upstream_(std::move(upstream)) {
  Restart();
}

void Proxy::Restart() {
  // Null on the constructor's call. Later, the old server must let go of the folder before a new
  // one is made over it; an error from its shutdown does not stop the restart.
  if (server_ != nullptr) std::ignore = server_->Shutdown();
  auto server =
      proxy::NewCacheServer(dir_.path(), LoopbackClient(upstream_), ConfigSourceAt(config_url_),
                            {.Ports = {0}, .clock = &clock_});
  if (!server) {
    log::Errorf("Unable to make a caching proxy: %v", server.error());
    std::abort();
  }
  server_ = *std::move(server);
}

}  // namespace ovra::fixture
