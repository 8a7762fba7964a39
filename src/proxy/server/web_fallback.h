// Logs the web's failures in the mode WebThenCache as one episode for each host and collection, so
// that a map server that is down for an hour does not cost a line for each tile. Private to this
// module.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/logdedup/failure_episodes.h"
#include "base/task/task.h"
#include "proxy/server/request.h"

namespace ovra::proxy {

// An episode ends as recovered when every resource that failed has been fetched again. Memory is
// bounded: beyond the limits below an episode is ended unresolved. Threads may share it.
class WebFallbackFailures {
 public:
  static constexpr size_t kMaxSources = 64;
  static constexpr size_t kMaxResources = 256;
  static constexpr Duration kLifetime = 30min;

  explicit WebFallbackFailures(const Clock& clock)
      : clock_(clock), episodes_(300s, clock, log::Level::kInfo) {}
  ~WebFallbackFailures();

  // `cache_error` is why the store could not answer either, if it could not. A request that its
  // caller cancelled is no failure.
  void observeWebFallbackFailure(const CacheServerRequest& request, const Error& web_error,
                                 const std::optional<Error>& cache_error);
  void resolveWebFallbackSuccess(const CacheServerRequest& request);

  // Ends the open episodes. From then on each failure is an episode of its own.
  void closeWebFallbackFailures();

 private:
  struct Source {
    Duration started{};  // On the monotonic clock.
    std::set<std::string> resources;
    oqtime::Alarm timer;
  };
  using Sources = std::map<std::string, Source>;

  Source& TrackLocked(const std::string& name, const std::string& resource);
  void expireWebFallbackFailuresLocked();
  void endWebFallbackFailureLocked(Sources::iterator source, std::string_view reason);
  void WriteLines(std::unique_lock<std::mutex> lock);

  const Clock& clock_;
  log::FailureEpisodeTracker episodes_;

  std::mutex mutex_;
  Sources sources_;
  bool closed_ = false;
  // What to tell `episodes_`, in order. It writes to the log, whose sink may call back into the
  // proxy, so that is done outside the lock, by one thread at a time.
  std::vector<std::function<void()>> unwritten_;
  bool writing_ = false;

  task::Group expiries_;
};

}  // namespace ovra::proxy
