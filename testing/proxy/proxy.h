// The real caching proxy over a temporary folder, for tests of whatever uses it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/http/client.h"
#include "base/oqtime/clock.h"
#include "proxy/server/cache_server.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::fixture {

// A configuration source that GETs its documents below `url`.
std::shared_ptr<cache::ConfigSource> ConfigSourceAt(std::string_view url);

// Reaches loopback stand-ins, and fails every request for another host as "no such host".
std::shared_ptr<http::InternetClient> LoopbackClient(http::ClientOptions options = {});

// A configuration address that no document can be fetched from.
inline constexpr char kNoConfigUrl[] = "https://config.invalid";

// It is not started: call Start() if the test needs its port, which is a free one. Ends the process
// when the proxy cannot be made. Whoever holds the server must let go before this is destroyed.
class Proxy {
 public:
  // Without `config_url`, no configuration document can be fetched. `upstream` is what the proxy's
  // own client is made with (its timeouts, say: the app's runs out after a minute).
  explicit Proxy(const Clock& clock = SystemClock(), std::string_view config_url = kNoConfigUrl,
                 http::ClientOptions upstream = {});

  const std::shared_ptr<proxy::CacheServer>& server() const { return server_; }
  proxy::CacheServer& operator*() const { return *server_; }
  proxy::CacheServer* operator->() const { return server_.get(); }

  // Shuts the server down and makes a new one over the same folder, as a new process would.
  void Restart();

 private:
  const Clock& clock_;
  const std::string config_url_;
  const http::ClientOptions upstream_;
  const TempDir dir_;
  std::shared_ptr<proxy::CacheServer> server_;
};

}  // namespace ovra::fixture
