// Lets the configuration server make every installation forget or refresh parts of its store, by
// publishing a manifest with a higher revision. Private to this module.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/cache/request_handler.h"
#include "base/http/client.h"
#include "base/task/guarded.h"
#include "base/task/semaphore.h"
#include "base/task/task.h"
#include "base/value/record.h"
#include "proxy/server/options.h"
#include "proxy/server/store.h"

namespace ovra::proxy {

// Deletes the rows with the tag; without a tag, the collection's rows whose key meets all of the
// conditions that are given.
struct CacheControlInvalidation {
  std::string collection;
  std::string url;
  std::string urlPrefix;
  std::string urlContains;
  std::string tag;
  bool refresh = false;  // Fetch each key again that was deleted by a condition.
  std::string reason;
};
RECORD(CacheControlInvalidation) = {
    FIELD(collection), FIELD(url),     FIELD(urlPrefix), FIELD(urlContains),
    FIELD(tag),        FIELD(refresh), FIELD(reason),
};

struct CacheControlManifest {
  int64_t revision = 0;
  int64_t pollIntervalSeconds = 0;
  std::vector<CacheControlInvalidation> invalidations;
};
RECORD(CacheControlManifest) = {
    FIELD(revision),
    FIELD(pollIntervalSeconds),
    FIELD(invalidations),
};

// Threads may share it. Destroying it cancels its requests and waits for its tasks, so `server` and
// `store` must outlive it.
class CacheControl {
 public:
  CacheControl(const CacheControlOptions& options, const http::Url& config_url,
               cache::CacheRequestHandler& server, Store& store, const Clock& clock);
  ~CacheControl() { lifetime_.Cancel(); }

  // Polls at once, and then at intervals. Stopping lets a poll that is under way finish.
  void startCacheControl();
  void stopLoop();

 private:
  void Poll();
  Result<CacheControlManifest> FetchManifest();
  Status applyCacheControlManifest(const CacheControlManifest& manifest);
  Result<int64_t> applyCacheControlInvalidation(const CacheControlInvalidation& invalidation);
  Result<int64_t> DeleteMatchingKeys(const CacheControlInvalidation& invalidation);
  void StartRefresh(const std::string& collection, const std::string& key);

  const std::string manifest_url_;
  cache::CacheRequestHandler& server_;
  Store& store_;
  const Clock& clock_;
  http::Client client_;
  std::atomic<Duration> poll_interval_;
  CancelContext lifetime_;
  task::Guarded<std::optional<CancelContext>> loop_;  // Present while it runs.
  task::Semaphore refresh_slots_{32};
  task::Group tasks_;
};

}  // namespace ovra::proxy
