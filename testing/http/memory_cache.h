// The caching proxy's key/value store in memory, for tests of code that only keeps values in it.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/cache/request_handler.h"
#include "base/task/guarded.h"

namespace ovra::standin {

// Treats every request as "CacheOnly". Threads may share it.
class MemoryCache final : public cache::CacheRequestHandler {
 public:
  Result<cache::CacheServerResponse> HandleRequest(http::Request request) override;
  int Port(std::optional<std::string_view> = std::nullopt) override { return -1; }

  // Every request fails with `failure` until this is called with none.
  void SetFailure(std::optional<Error> failure) { failure_.Store(std::move(failure)); }

  // By "/COLLECTION/KEY".
  std::map<std::string, std::string> Entries() const { return entries_.Load(); }

 private:
  task::Guarded<std::optional<Error>> failure_;
  task::Guarded<std::map<std::string, std::string>> entries_;
};

}  // namespace ovra::standin
