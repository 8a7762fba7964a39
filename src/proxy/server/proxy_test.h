// What this module's tests share: a proxy, a stand-in for the web, and a clock that they move.
#pragma once

#include <thread>

#include "base/oqtime/fake_clock.h"
#include "proxy/server/cache_server.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/check/log_capture.h"
#include "testing/http/server.h"
#include "testing/proxy/proxy.h"

namespace ovra::proxy {

inline void Put(CacheServer& server, std::string_view collection, std::string_view key,
                std::string_view body, const http::Headers& headers = {}) {
  http::Request request = cache::NewRequest("PUT", collection, key, cache::kCacheOnly);
  for (const auto& [name, value] : headers) request.headers.Add(name, value);
  request.body = body;
  ASSERT_OK(server.HandleRequest(request));
}

// "STATUS BODY", or "error".
inline std::string Outcome(const Result<cache::CacheServerResponse>& answer) {
  return answer ? Sprintf("%d %s", answer->StatusCode, answer->Body) : "error";
}

// The same of what is stored, or "none".
inline std::string StoredAs(CacheServer& server, std::string_view collection,
                            std::string_view key) {
  const auto stored = server.getUrlFromDb(key, collection).value();
  return stored ? Outcome(*stored) : "none";
}

class ProxyTest : public ::testing::Test {
 protected:
  Result<cache::CacheServerResponse> Ask(std::string_view method, std::string_view collection,
                                         std::string_view target, cache::CollectionMode mode,
                                         const http::Headers& headers = {}) {
    http::Request request = cache::NewRequest(method, collection, target, mode);
    for (const auto& [name, value] : headers) request.headers.Add(name, value);
    return proxy_->HandleRequest(request);
  }

  // The target of `path` on the web.
  std::string At(std::string_view path) const { return web_.host().append(path); }

  fixture::LogCapture log_;
  FakeClock clock_;
  standin::HttpServer web_;
  fixture::Proxy proxy_{clock_};
};

}  // namespace ovra::proxy
