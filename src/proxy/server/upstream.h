// The proxy's way to the web. Private to this module.
#pragma once

#include <memory>

#include "base/cache/config_source.h"
#include "base/cache/request_handler.h"
#include "base/http/internet_client.h"
#include "base/oqtime/clock.h"
#include "proxy/server/request.h"

namespace ovra::proxy {

// `url` with a random query item added, so that no cache on the way can answer it.
std::string WithCacheBuster(std::string_view url);

// Threads may share it.
class Upstream {
 public:
  Upstream(std::shared_ptr<http::InternetClient> client,
           std::shared_ptr<cache::ConfigSource> config_source, const Clock& clock)
      : client_(std::move(client)),
        config_source_(std::move(config_source)),
        config_url_(config_source_->URL()),
        clock_(clock) {}

  // One attempt. A status of any kind is an answer; an error means that none came.
  Result<cache::CacheServerResponse> Fetch(const CacheServerRequest& request) const;

 private:
  Result<cache::CacheServerResponse> FetchConfig(const CacheServerRequest& request) const;
  double TimeOf(const http::Response& response, const CacheServerRequest& request) const;

  const std::shared_ptr<http::InternetClient> client_;
  const std::shared_ptr<cache::ConfigSource> config_source_;
  const http::Url config_url_;
  const Clock& clock_;
};

}  // namespace ovra::proxy
