// A small substitute for the caching proxy, for a client that is given none.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/cache/request_handler.h"
#include "base/http/internet_client.h"
#include "base/oqtime/clock.h"
#include "base/task/guarded.h"
#include "base/task/single_flight.h"

namespace ovra::memcache {

using Scheme = std::string_view;
inline constexpr Scheme HTTPS = "https";
inline constexpr Scheme HTTP = "http";

// Takes the proxy's form of request, and keeps the answers in memory for as long as it lives:
// nothing expires, and an entry is replaced only by kReadWebUpdateCache. Threads may share it.
class Cache final : public cache::CacheRequestHandler {
 public:
  // `scheme` completes the targets of the form "/COLLECTION/HOST/PATH".
  Cache(std::shared_ptr<http::InternetClient> client, Scheme scheme,
        const Clock& clock = SystemClock())
      : client_(std::move(client)), scheme_(scheme), clock_(clock) {}

  Result<cache::CacheServerResponse> HandleRequest(http::Request request) override;
  int Port(std::optional<std::string_view> = std::nullopt) override { return -1; }

 private:
  Result<std::string> TargetOf(const http::Request& request) const;
  Result<cache::CacheServerResponse> Answer(http::Request request);
  std::optional<cache::CacheServerResponse> cachedValueForKey(std::string_view target) const;
  void persistValueForKey(const std::string& target, cache::CacheServerResponse answer);

  const std::shared_ptr<http::InternetClient> client_;
  const std::string scheme_;
  const Clock& clock_;
  task::SingleFlight<Result<cache::CacheServerResponse>> flights_;
  task::Guarded<std::map<std::string, cache::CacheServerResponse, std::less<>>> answers_;
};

inline std::shared_ptr<Cache> New(std::shared_ptr<http::InternetClient> client, Scheme scheme) {
  return std::make_shared<Cache>(std::move(client), scheme);
}

}  // namespace ovra::memcache
