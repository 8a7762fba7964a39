// The real caching proxy over a temporary folder, for tests of whatever uses it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/oqtime/clock.h"
#include "proxy/server/cache_server.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::fixture {

// A configuration source that GETs its documents below `url`.
std::shared_ptr<cache::ConfigSource> ConfigSourceAt(std::string_view url);

// Reaches loopback stand-ins, and fails every request for another host as "no such host".
std::shared_ptr<http::InternetClient> LoopbackClient();

// It is not started: call Start() if the test needs its port, which is a free one. Ends the process
// when the proxy cannot be made. Whoever holds the server must let go before this is destroyed.
class Proxy {
 public:
  // Without `config_url`, no configuration document can be fetched.
  explicit Proxy(const Clock& clock = SystemClock(),
                 std::string_view config_url = "https://config.invalid");

  const std::shared_ptr<proxy::CacheServer>& server() const { return server_; }
  proxy::CacheServer& operator*() const { return *server_; }
  proxy::CacheServer* operator->() const { return server_.get(); }

  // Shuts the server down and makes a new one over the same folder, as a new process would.
  void Restart();

 private:
  const Clock& clock_;
  const std::string config_url_;
  const TempDir dir_;
  std::shared_ptr<proxy::CacheServer> server_;
};

}  // namespace ovra::fixture
