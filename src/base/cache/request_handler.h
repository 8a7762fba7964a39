// The caching proxy as every module sees it, and the form of the requests that it takes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/http/message.h"

namespace ovra::cache {

// How the proxy answers one request. It is a text, and one that is not listed acts as
// kCacheThenWeb.
using CollectionMode = std::string_view;

// Never the web: GET answers the stored copy or 404; POST and PUT store the body and answer 201.
inline constexpr char kCacheOnly[] = "CacheOnly";
// The stored copy if there is one, else the web's answer, which is stored.
inline constexpr char kCacheThenWeb[] = "CacheThenWeb";
// The web's answer, which is stored; the stored copy when the web fails. The default mode.
inline constexpr char kWebThenCache[] = "WebThenCache";
// The web only; the store is neither read nor written.
inline constexpr char kWebNoCache[] = "WebNoCache";
// GET only: the stored copy or 404, refreshed in the background when it is due.
inline constexpr char kCacheWebRefresh[] = "CacheWebRefresh";
// The web; a successful GET replaces the stored copy.
inline constexpr char kReadWebUpdateCache[] = "ReadWebUpdateCache";
// The web within a wait, else the stored copy.
inline constexpr char kWebRefreshWithCacheFallback[] = "WebRefreshWithCacheFallback";
// Delete every entry that has the request's tag, or every entry of the collection.
inline constexpr char kDeleteTag[] = "DeleteTag";
inline constexpr char kDeleteCollection[] = "DeleteCollection";
// List the collection's keys, or dump its entries.
inline constexpr char kCollectionKeys[] = "CollectionKeys";
inline constexpr char kAllCachedObjectsJSON[] = "AllCachedObjectsJSON";

// A CollectionMode; without it the collection's default applies.
inline constexpr char kModeHeader[] = "collectionMode";
// Names the collection; the whole URL without its scheme is then the key.
inline constexpr char kCollectionHeader[] = "collection";
// The key to store and look up by, in place of the URL.
inline constexpr char kCacheKeyHeader[] = "cacheKey";
// Seconds until the stored copy expires.
inline constexpr char kExpirationHeader[] = "Expiration";
// Stored with the entry, for kDeleteTag.
inline constexpr char kTagHeader[] = "Tag";
// Seconds that kWebRefreshWithCacheFallback waits for the web.
inline constexpr char kFallbackTimeoutHeader[] = "WebRefreshWithCacheFallbackTimeout";
// A wait in whole seconds. The proxy only passes it on.
inline constexpr char kTimeoutHeader[] = "Timeout";

// The collection of the key/value entries.
inline constexpr char kLocalObjects[] = "local_objects";

// The request has no collection and target. It is also found beside the cause when the target's
// host could not be reached.
inline constexpr Sentinel kInvalidUrl{
    "invalid URL. Must be http://cache-server:PORT/collection/url"};

// A request for "/COLLECTION/REST" in the given mode. `rest` is a key, or the host, path and query
// of a web resource without its scheme.
http::Request NewRequest(std::string_view method, std::string_view collection,
                         std::string_view rest, CollectionMode mode);

// One answer of the proxy. A copy shares nothing that can change with its source.
struct CacheServerResponse {
  std::string Body;

  // Within the proxy only: the bytes of a stored copy kept in memory, shared and never changed, in
  // place of Body, which is then empty. An answer that HandleRequest hands out never has it.
  std::shared_ptr<const std::string> KeptBody;

  // When this copy was fetched or stored, in seconds since 1970.
  double Updated = 0;

  int StatusCode = 0;

  // The status and headers of the web's or the stored answer; absent when the proxy made the
  // answer up. Its own body is empty: the bytes are held once, in Body.
  std::optional<http::Response> Response;

  // Why the store did not keep an answer of the web that it was to keep. The answer is given all
  // the same; a caller that fetched it only to have it stored has not got it.
  std::optional<Error> StoreError;
};

// The answer as a whole HTTP response. Status 0 becomes 200.
http::Response ToHttpResponse(CacheServerResponse answer);

// Several threads may call an implementation at once.
class CacheRequestHandler {
 public:
  virtual ~CacheRequestHandler() = default;

  // Fails when the transport or the store does. "Not found" and the like are answers.
  virtual Result<CacheServerResponse> HandleRequest(http::Request request) = 0;

  // A loopback port that serves the same requests, or -1 when there is none. With a name, the port
  // depends only on that name.
  virtual int Port(std::optional<std::string_view> name = std::nullopt) = 0;
};

}  // namespace ovra::cache
