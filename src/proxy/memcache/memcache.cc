/*
 * Answers requests from a map in memory, and from the web where the mode asks for it or nothing is
 * kept. HandleRequest() first turns the request's URL into a full one, which serves as the key of
 * both the map and the flight. Answer() then reads the map, stores a body or fetches, as the mode
 * and method say. The lock is held for single map operations, not during a fetch.
 */
#include "proxy/memcache/memcache.h"

#include "base/http/redact.h"
#include "base/text/strings.h"

namespace ovra::memcache {

using cache::CacheServerResponse;

Result<CacheServerResponse> Cache::HandleRequest(http::Request request) {
  ASSIGN_OR_RETURN(request.url, TargetOf(request));
  RETURN_IF_ERROR(http::ParseUrl(request.url));
  // With the method in the name, a read does not join a write to the same target.
  const std::string flight = Sprintf("memcache %v %v", request.method, request.url);
  return flights_.Do(flight, [&] { return Answer(std::move(request)); });
}

Result<std::string> Cache::TargetOf(const http::Request& request) const {
  if (!request.headers.Get(cache::kCollectionHeader).empty()) return request.url;
  if (scheme_.empty()) {
    return Errorf(
        "memcache: no URL scheme configured; construct with memcache.New(client, memcache.HTTPS or "
        "memcache.HTTP)");
  }
  const std::vector<std::string_view> parts = text::SplitViews(request.url, "/");
  if (parts.size() < 2) {
    return Errorf("%w: got '%s'", Error(cache::kInvalidUrl), http::RedactSensitiveURL(request.url));
  }
  return text::ReplaceFirst(request.url, text::Concat({"/", parts[1]}), scheme_ + ":/");
}

Result<CacheServerResponse> Cache::Answer(http::Request request) {
  // Copied, since the request is moved into the client before the answer is stored.
  const std::string target = request.url;
  const std::string mode = request.headers.Get(cache::kModeHeader);

  if (mode != cache::kReadWebUpdateCache && mode != cache::kWebNoCache) {
    // This holds for writes in kCacheOnly too: a value already kept is the answer, and the new
    // body is dropped.
    if (auto kept = cachedValueForKey(target)) return *std::move(kept);
  }
  if (mode == cache::kCacheOnly) {
    if (request.method == "GET") return CacheServerResponse{.StatusCode = 404};
    persistValueForKey(target,
                       {.Body = std::move(request.body), .Updated = oqtime::EpochD(clock_)});
    return CacheServerResponse{.StatusCode = 200};
  }

  ASSIGN_OR_RETURN(http::Response response, client_->Do(std::move(request)));
  CacheServerResponse answer{.Body = std::move(response.body),
                             .Updated = oqtime::EpochD(clock_),
                             .StatusCode = response.status};
  // Errors and redirects are not kept, so the next request asks the web again.
  if (mode != cache::kWebNoCache && answer.StatusCode < 300) persistValueForKey(target, answer);
  return answer;
}

std::optional<CacheServerResponse> Cache::cachedValueForKey(std::string_view target) const {
  // The entry is copied out while the lock is held, as another thread may replace it afterwards.
  const auto answers = answers_.Lock();
  const auto found = answers->find(target);
  return found == answers->end() ? std::nullopt : std::optional(found->second);
}

void Cache::persistValueForKey(const std::string& target, CacheServerResponse answer) {
  answers_.Lock()->insert_or_assign(target, std::move(answer));
}

}  // namespace ovra::memcache
