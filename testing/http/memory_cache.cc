/*
 * Answers cache requests from a map keyed by URL: POST and PUT store the body, DELETE erases, and
 * other methods read.
 */
#include "testing/http/memory_cache.h"

namespace ovra::standin {

Result<cache::CacheServerResponse> MemoryCache::HandleRequest(http::Request request) {
  using Answer = cache::CacheServerResponse;
  // Comes first, so a request that is made to fail changes no entry.
  if (const std::optional<Error> failure = failure_.Load()) return *failure;
  const auto entries = entries_.Lock();
  if (request.method == "POST" || request.method == "PUT") {
    (*entries)[request.url] = std::move(request.body);
    return Answer{.StatusCode = 201};
  }
  if (request.method == "DELETE") {
    // A key that is absent gets a 200 as well.
    entries->erase(request.url);
    return Answer{.StatusCode = 200};
  }
  const auto found = entries->find(request.url);
  if (found == entries->end()) return Answer{.StatusCode = 404};
  return Answer{.Body = found->second, .StatusCode = 200};
}

}  // namespace ovra::standin
