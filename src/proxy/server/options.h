// What a caching proxy is made with, and the hooks that can be given to it later.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/http/message.h"
#include "base/oqtime/clock.h"

namespace ovra::proxy {

// The collection of the map tiles, and that of the configuration documents.
inline constexpr char kMapCache[] = "mapcache";
inline constexpr char kConfigCollection[] = "config";

// How the cache-control manifest is polled. A duration of 0 or less stands for the default.
struct CacheControlOptions {
  Duration PollInterval = 300s;
  Duration Timeout = 10s;
};

//   {.Ports = ports, .CacheControl = WithDefaultCacheControl()}
struct CacheServerOptions {
  // Port 0 is any free one. Without ports, one is found from 8000 upward.
  std::vector<int> Ports;

  // Without this, the manifest is not polled.
  std::optional<CacheControlOptions> CacheControl;

  const Clock* clock = &SystemClock();
};

inline CacheServerOptions WithPorts(std::vector<int> ports) { return {.Ports = std::move(ports)}; }
inline CacheControlOptions WithDefaultCacheControl() { return {}; }

// Header sets, each under the text that says which URLs it is for.
using HeaderSets = std::map<std::string, http::Headers>;

// True when it has filled in the response, and the proxy shall do nothing more.
using CustomRequestHandler = std::function<bool(http::Response&, http::Request&)>;

// May change a request just before it is sent.
using UrlRewrite = std::function<void(http::Request&)>;

}  // namespace ovra::proxy
