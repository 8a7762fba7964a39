// Fetches from the web and stores what came, once for all who ask at the same time. Private to
// this module.
#pragma once

#include <optional>
#include <string>

#include "base/task/single_flight.h"
#include "proxy/server/store.h"
#include "proxy/server/upstream.h"

namespace ovra::proxy {

// Whether an answer is stored, and with which time.
enum class StoreKind {
  kNone,
  kStamp,     // Now.
  kUpstream,  // That of its first fetch, if it comes from another caching proxy.
};

// The "updated" header, if it is a time: a number of seconds since 1970 above 0.
std::optional<double> UpdatedHeader(const http::Headers& headers);

// Threads may share it.
class WebReader {
 public:
  WebReader(Upstream upstream, Store& store, const Clock& clock)
      : upstream_(std::move(upstream)), store_(store), clock_(clock) {}

  // Only successes and 404 are stored. Failing to store is logged, and the answer still given.
  Result<cache::CacheServerResponse> getUrlFromWeb(const CacheServerRequest& request,
                                                   StoreKind kind);

  // For tests: blocks until `count` callers share the fetch for this request.
  void AwaitCallers(const CacheServerRequest& request, StoreKind kind, size_t count);

 private:
  Result<cache::CacheServerResponse> fetchFromWebOnce(const CacheServerRequest& request);
  void persistFetched(const CacheServerRequest& request, StoreKind kind,
                      cache::CacheServerResponse& answer);

  const Upstream upstream_;
  Store& store_;
  const Clock& clock_;
  // Requests that store under different keys or tags still share the fetch of their one target.
  task::SingleFlight<Result<cache::CacheServerResponse>> persist_flight_;
  task::SingleFlight<Result<cache::CacheServerResponse>> fetch_flight_;
};

}  // namespace ovra::proxy
