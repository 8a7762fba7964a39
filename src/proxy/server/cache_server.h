// The caching proxy, which every outgoing request passes and which keeps the key/value state.
//
// base/cache/request_handler.h describes the requests that it takes, and base/cache/values.h reads
// and writes its typed values. For a proxy in a test, see testing/proxy.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cache/config_source.h"
#include "base/cache/request_handler.h"
#include "base/http/async_server.h"
#include "base/http/internet_client.h"
#include "base/task/guarded.h"
#include "org/mapservices/expiration.h"
#include "proxy/server/inflight.h"
#include "proxy/server/options.h"
#include "proxy/server/store.h"

namespace ovra::proxy {

class CacheControl;
class CacheServer;
class Modes;
struct Rules;

// Opens or creates the store: `path` itself if it ends in ".db", else "cache.db" in that folder.
// The server answers calls at once; Start() is needed only for its ports and the polling.
// `client` sends the requests that reach the web.
Result<std::shared_ptr<CacheServer>> NewCacheServer(
    std::string_view path, std::shared_ptr<http::InternetClient> client,
    std::shared_ptr<cache::ConfigSource> config_source, const CacheServerOptions& options = {});

// The key under which the proxy keeps its answer for `url`, a URL of the web.
std::string StoreKeyFor(std::string_view url);

// `url`, a URL of the web, as the proxy is asked for it at `prefix`: its origin and a collection,
// ending in "/". A URL in the query stays as it is.
std::string UrlViaProxy(std::string_view url, std::string_view prefix);

// Any thread may call any method at any time, the setters included. Once the store is closed,
// whatever needs it fails. Destroying the server cancels its background work and waits for it.
class CacheServer final : public cache::CacheRequestHandler,
                          public http::InternetClient,
                          public mapservices::ServerJSONProvider,
                          public std::enable_shared_from_this<CacheServer> {
 public:
  ~CacheServer() override;

  // Requests.

  Result<cache::CacheServerResponse> HandleRequest(http::Request request) override;
  Result<http::Response> Do(http::Request request) override;

  // A GET of a plain "http://" or "https://" URL.
  Result<http::Response> Get(std::string_view collection, std::string_view url,
                             cache::CollectionMode mode);

  // What the ports answer.
  http::Response ServeHTTP(http::Request& request);

  // Without a name, each port in turn. Before Start(), the ports asked for.
  int Port(std::optional<std::string_view> name = std::nullopt) override;
  bool ListensOn(int64_t port) const;

  // The map-services document, from the store when the configuration server is out of reach.
  Result<mapservices::ServerDocument> ServerJSON() override;

  const http::Url& ConfigServerURL() const { return config_url_; }

  // The way to the web that passes the store by.
  http::InternetClient& Client() const { return *client_; }

  // Life cycle. Starting a running server and stopping a stopped one do nothing.

  // Listens, installs the default expiry rule and begins to poll the cache-control manifest.
  // The server keeps `receiver`, which therefore must not own it.
  Status Start(std::shared_ptr<Inflight> receiver = nullptr);
  Status Stop();
  bool IsRunning() const { return listener_.StartedIsh(); }

  // Stops and closes the store for good; Nuke() then removes its file.
  Status Shutdown();
  Status Nuke();
  void CloseDB();

  // The store. Deletes answer the number of rows.

  const std::string& ServerDbPath() const { return store_->path(); }
  Result<int64_t> DatabaseSize() const { return store_->DatabaseSize(); }

  // The stored answer, if there is one. The web is never asked.
  Result<std::optional<cache::CacheServerResponse>> getUrlFromDb(std::string_view key,
                                                                 std::string_view collection) {
    return store_->getUrlFromDb(key, collection);
  }
  Result<std::vector<std::string>> GetCollectionNames() { return store_->GetCollectionNames(); }
  Result<std::vector<std::string>> GetKeysFromColl(std::string_view collection) {
    return store_->GetKeysFromColl(collection);
  }
  Result<KeyValues> GetKeyValuesFromColl(std::string_view collection) {
    return store_->GetKeyValuesFromColl(collection);
  }

  Result<int64_t> DeleteUrl(std::string_view collection, std::string_view key) {
    return store_->DeleteUrl(collection, key);
  }
  Result<int64_t> DeleteTag(std::string_view tag) { return store_->DeleteTag(tag); }
  // The rows of one collection that carry the tag.
  Result<int64_t> DeleteTagInCollection(std::string_view collection, std::string_view tag) {
    return store_->Delete({.collection = collection, .tag = tag}, "tag in collection");
  }
  Result<int64_t> DeleteCollection(std::string_view collection) {
    return store_->DeleteCollection(collection);
  }

  // A missing `old_key` is no error; an existing `new_key` is.
  Status Rename(std::string_view old_key, std::string_view new_key, std::string_view collection) {
    return store_->Rename(old_key, new_key, collection);
  }

  // Deletes the answers older than 90 days, but no key/value state, and compacts the file.
  Status CleanCache() { return store_->CleanCache(); }
  Status Vacuum() { return store_->Vacuum(); }

  // Settings. They are kept in memory only, and apply to requests that arrive afterwards.

  void SetCollectionMode(std::string_view collection, cache::CollectionMode mode);

  // How long answers are fresh when neither the request nor the expiry rule says.
  void SetCollectionExpiration(std::string_view collection, Duration expiration);
  void SetExpirationProvider(mapservices::ExpirationProvider provider);

  // Replaces the first `search` in each target of the collection.
  void SetUrlReplacement(std::string_view collection, std::string_view search,
                         std::string_view replace);

  // Adds a search and replace on the collection's answers, unless it is there already. An empty
  // condition always holds.
  void SetBodyReplacement(std::string_view collection, std::string_view url_contains,
                          std::string_view not_contains, std::string_view body_search,
                          std::string_view body_replace, std::string_view content_type);

  // Headers for the requests to each service, by "HOST[:PORT][/PATH]"; see service_headers.h.
  void SetRequestHeaders(HeaderSets by_service);
  void SetUrlRewriteBeforeWeb(UrlRewrite rewrite);

  // These concern only what the ports answer. A custom header set takes the place of all headers
  // of the answers whose URL contains its text.
  void SetCustomHeaders(HeaderSets by_url_part);
  void SetAllowedOrigins(std::vector<std::string> origins);
  void SetAllowedHeaders(std::vector<std::string> headers);
  void AddCustomRequestHandler(CustomRequestHandler handler);

  void SetInflightCallback(std::shared_ptr<Inflight> receiver);

 private:
  friend Result<std::shared_ptr<CacheServer>> NewCacheServer(std::string_view,
                                                             std::shared_ptr<http::InternetClient>,
                                                             std::shared_ptr<cache::ConfigSource>,
                                                             const CacheServerOptions&);

  CacheServer(std::unique_ptr<Store> store, std::shared_ptr<http::InternetClient> client,
              std::shared_ptr<cache::ConfigSource> config_source,
              const CacheServerOptions& options);

  // A request under the rules that were current when it arrived. It is taken over, not copied.
  Result<cache::CacheServerResponse> HandleRequest(http::Request&& request,
                                                   std::shared_ptr<const Rules> rules);

  void ChangeRules(const std::function<void(Rules&)>& change);
  void RemoveStaleServiceDocuments();

  const Clock& clock_;
  const http::Url config_url_;
  const std::shared_ptr<http::InternetClient> client_;
  const std::unique_ptr<Store> store_;
  task::Guarded<std::shared_ptr<const Rules>> rules_;
  std::atomic<uint32_t> port_index_ = UINT32_MAX;  // Of the port last handed out.
  std::mutex lifecycle_mutex_;

  // These have threads. Each is destroyed before the members that its threads use.
  InflightReporter inflight_;
  const std::unique_ptr<Modes> modes_;
  const std::unique_ptr<CacheControl> cache_control_;  // Null without its options.
  http::AsyncServer listener_;
};

}  // namespace ovra::proxy
