// The cache modes: when a request is answered by the store and when by the web. Private to this
// module.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/task/future.h"
#include "base/task/task.h"
#include "base/task/timer.h"
#include "proxy/server/web_fallback.h"
#include "proxy/server/web_reader.h"

namespace ovra::proxy {

// Threads may share it. Destroying it cancels the background refreshes and waits for them.
class Modes {
 public:
  Modes(Upstream upstream, Store& store, const Clock& clock);
  ~Modes() { lifetime_.Cancel(); }

  Result<cache::CacheServerResponse> doHandleRequest(const CacheServerRequest& request);

  void closeWebFallbackFailures() { failures_.closeWebFallbackFailures(); }

 private:
  using Answer = Result<cache::CacheServerResponse>;
  using Stored = std::optional<cache::CacheServerResponse>;

  Answer WriteToStore(const CacheServerRequest& request, const task::Timer& timer);
  Answer CacheOnly(const CacheServerRequest& request, const task::Timer& timer);
  Answer WebNoCache(const CacheServerRequest& request, const task::Timer& timer);
  Answer ReadWebUpdateCache(const CacheServerRequest& request, const task::Timer& timer);
  Answer WebThenCache(const CacheServerRequest& request, const task::Timer& timer);
  Answer CacheThenWeb(const CacheServerRequest& request, const task::Timer& timer);
  Answer CacheWebRefresh(const CacheServerRequest& request, const task::Timer& timer);
  Answer webRefreshWithCacheFallback(const CacheServerRequest& request, const task::Timer& timer);

  Answer readWebUpdateCache(const CacheServerRequest& request, const task::Timer& timer,
                            std::string_view label);
  Stored DrawFromAncestor(const CacheServerRequest& request);

  // Why the stored answer should be fetched anew, if it should.
  std::optional<std::string> RefreshReason(const CacheServerRequest& request,
                                           const Stored& stored) const;
  void backgroundCacheRefreshIfNeeded(const CacheServerRequest& request, const task::Timer& timer,
                                      const Stored& stored);
  task::Future<Answer> startWebRefresh(CacheServerRequest request, const task::Timer& timer,
                                       std::string label);

  Store& store_;
  const Clock& clock_;
  const bool quiet_;
  WebReader web_;
  WebFallbackFailures failures_;
  CancelContext lifetime_;
  task::Group refreshes_;
};

}  // namespace ovra::proxy
