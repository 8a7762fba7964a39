// A trade-system client over the real caching proxy and the trade system's stand-in, logged in as
// a user that the stand-in knows, for tests of what is built on the client.
//
//   fixture::TradeClient trade(clock);
//   trade.server().AddContractorOrder({.id = "co-1", ...});
//   auto locations = rireroro::GetPickupLocations(trade.client(), "co-1");
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/http/client.h"
#include "base/oqtime/clock.h"
#include "rireroro/client/client.h"
#include "testing/proxy/proxy.h"
#include "testing/temp_dir/temp_dir.h"
#include "testing/timber_trade/timber_trade.h"

namespace ovra::fixture {

// Threads may share the client; the rest is the test's.
class TradeClient {
 public:
  static constexpr std::string_view kOrgNum = "100000077";
  static constexpr std::string_view kUser = "kari@skog.invalid";
  static constexpr std::string_view kPassword = "pw &= 1";

  // `proxy_client` is what the proxy's client to the stand-in is made with.
  explicit TradeClient(const Clock& clock = SystemClock(), http::ClientOptions proxy_client = {});

  standin::TimberTrade& server() { return trade_; }
  proxy::CacheServer& proxy() { return *proxy_; }
  const rireroro::Client& client() const { return *client_; }
  const std::shared_ptr<rireroro::Client>& shared_client() const { return client_; }
  rireroro::ClientEnv env() const;
  tradeendpoints::Endpoint endpoint() const;

  // The proxy's copy of a path of the organisation, if it has one.
  std::optional<std::string> Copy(std::string_view url);

 private:
  const Clock& clock_;
  standin::TimberTrade trade_;
  fixture::Proxy proxy_;
  const fixture::TempDir keys_;
  const std::shared_ptr<secrets::SecretStore> secrets_;
  std::shared_ptr<rireroro::Client> client_;
};

}  // namespace ovra::fixture
