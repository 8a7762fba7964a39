// Making, starting and stopping the proxy, and its settings. cache_server_requests.cc answers.
#include "proxy/server/cache_server.h"

#include <algorithm>

#include "base/cache/cached_fetch.h"
#include "base/cache/values.h"
#include "base/crypto/hash.h"
#include "base/file/file.h"
#include "base/http/redact.h"
#include "base/log/log.h"
#include "proxy/server/cache_control.h"
#include "proxy/server/modes.h"
#include "proxy/server/rules.h"

namespace ovra::proxy {

Result<std::shared_ptr<CacheServer>> NewCacheServer(
    std::string_view path, std::shared_ptr<http::InternetClient> client,
    std::shared_ptr<cache::ConfigSource> config_source, const CacheServerOptions& options) {
  // The checks come before the store is opened, so a refused call neither opens nor creates a
  // database file.
  if (config_source == nullptr) return Errorf("NewCacheServer: config source is required");
  const http::Url config_url = config_source->URL();
  if (config_url == http::Url())
    return Errorf("NewCacheServer: config source has no resolved config-server URL");
  if (config_url.host.empty())
    return Errorf("NewCacheServer: config-server URL %q has no host", config_url);

  ASSIGN_OR_RETURN(std::unique_ptr<Store> store, Store::Open(path, *options.clock));
  // The constructor is private, which rules out std::make_shared; this function reaches it as a
  // friend.
  std::shared_ptr<CacheServer> server(
      new CacheServer(std::move(store), std::move(client), std::move(config_source), options));
  // Done before the server is handed out, so no caller's request can run ahead of it. Its failures
  // are logged and do not keep the server from being returned.
  server->RemoveStaleServiceDocuments();
  return server;
}

// Members are initialised in the order of their declaration: config_url_ is read from
// config_source before modes_ takes the pointer over, and store_ exists before modes_ and
// cache_control_ refer to it. The cache control gets *this while listener_ is not yet built, which
// works because it only keeps the reference until Start() begins the polling.
CacheServer::CacheServer(std::unique_ptr<Store> store, std::shared_ptr<http::InternetClient> client,
                         std::shared_ptr<cache::ConfigSource> config_source,
                         const CacheServerOptions& options)
    : clock_(*options.clock),
      config_url_(config_source->URL()),
      client_(std::move(client)),
      store_(std::move(store)),
      rules_(std::make_shared<Rules>()),
      inflight_(clock_),
      modes_(std::make_unique<Modes>(Upstream(client_, std::move(config_source), clock_), *store_,
                                     clock_)),
      cache_control_(options.CacheControl
                         ? std::make_unique<CacheControl>(*options.CacheControl, config_url_, *this,
                                                          *store_, clock_)
                         : nullptr),
      listener_([this](http::Request& request) { return ServeHTTP(request); }, options.Ports,
                clock_) {}

// Defined here because the header only declares Modes and CacheControl, and std::unique_ptr needs
// the complete types to destroy them.
CacheServer::~CacheServer() = default;

// Migration 1, once for each store: the descriptions of the map services are fetched anew.
void CacheServer::RemoveStaleServiceDocuments() {
  constexpr std::string_view kDone = "cache_migration_1";
  // The flag lies in the store itself, written below as the number 1 and read here as a boolean,
  // so each database file has its own.
  if (cache::BoolFromCacheNoErr(*this, kDone)) return;

  log::Debug("Cache migration 1: Remove geocache vector resources");
  Result<std::vector<std::string>> keys = store_->GetKeysFromColl(kMapCache);
  if (!keys) log::Errorf("Migration failed to get keys: %v", keys.error());
  for (const std::string& key : std::move(keys).value_or(std::vector<std::string>())) {
    if (!key.ends_with("f=json")) continue;
    // The key is a URL whose query may carry credentials, so only the redacted form is logged.
    const std::string shown = http::RedactSensitiveURL(key);
    log::Debugf("Cache migration removing cache item with key %v", shown);
    if (const Status deleted = store_->deleteFromColl(kMapCache, key); !deleted) {
      log::Errorf("Unable to delete %v: %v", shown, deleted.error());
    }
  }
  if (const Status flagged = cache::IntToCache(*this, kDone, 1); !flagged) {
    log::Errorf("Unable to flag cache_migration_1: %v", flagged.error());
  }
}

Result<mapservices::ServerDocument> CacheServer::ServerJSON() {
  const std::string url = Sprintf("/%s/%s/server.json", kConfigCollection, config_url_.host);
  // The server asks itself, so the answer passes through its own store under the configuration
  // host's name. shared_from_this() requires that a std::shared_ptr owns the server, as
  // NewCacheServer() ensures.
  ASSIGN_OR_RETURN(std::string json, cache::CachedFetch(url, shared_from_this(), 0, clock_));
  return mapservices::ParseServerDocument(std::move(json));
}

bool CacheServer::ListensOn(int64_t port) const {
  return std::ranges::count(listener_.BoundPorts(), port) > 0;
}

// Answers 0, with an error in the log, when there are neither bound nor requested ports. Callers
// must be ready for that value.
int CacheServer::Port(std::optional<std::string_view> name) {
  std::vector<int> ports = listener_.BoundPorts();
  if (ports.empty()) ports = listener_.RequestedPorts();
  if (ports.empty()) {
    log::Error("CacheServer has no bound or requested ports");
    return 0;
  }
  // The index starts at UINT32_MAX, so the first increment wraps to 0 and three ports are handed
  // out as 0, 1, 2, 0. The increment is atomic, so simultaneous callers do not get the same count.
  if (!name) return ports[++port_index_ % ports.size()];
  // The hash gives a name the same port as long as the list of ports is unchanged.
  const auto index = static_cast<uint32_t>(crypto::Fnv1a32(*name) % ports.size());
  // A named call also moves the turn: after index 1 of three ports, the next call without a name
  // gets index 2.
  port_index_ = index;
  return ports[index];
}

Status CacheServer::Start(std::shared_ptr<Inflight> receiver) {
  // Comes before the test for a running server, so a second Start() still replaces the receiver,
  // with null if none is given.
  SetInflightCallback(std::move(receiver));
  log::Debug("Cache server start");
  {
    const std::lock_guard lock(lifecycle_mutex_);
    // Test and start share one lock, so two simultaneous calls cannot both start the listener.
    // Returning here also leaves the expiry rule of a running server as it is.
    if (IsRunning()) {
      log::Debug("Cache server already running");
      return {};
    }
    RETURN_IF_ERROR(listener_.Start(), "start cache server");
  }
  // This may wait for the web, and a Stop() meanwhile must not wait for it.
  SetExpirationProvider(mapservices::DefaultExpirationProvider(*this));

  if (cache_control_ == nullptr) {
    log::Debug("Cache control disabled");
  } else if (const std::lock_guard lock(lifecycle_mutex_); IsRunning()) {
    // The lock was free in between, so a Stop() may have come and gone. Without the second
    // IsRunning() the polling would begin on a stopped server, with no stopLoop() to follow.
    cache_control_->startCacheControl();
  }
  return {};
}

// Holds the same lock as Start(), so the loop and the listener change state together. A poll under
// way may still finish afterwards, as it calls the server directly and needs no port.
Status CacheServer::Stop() {
  const std::lock_guard lock(lifecycle_mutex_);
  if (cache_control_ != nullptr) cache_control_->stopLoop();
  listener_.Stop();
  return {};
}

Status CacheServer::Shutdown() {
  // Ports and polling stop before the store closes, so that no new work from them meets a closed
  // store.
  RETURN_IF_ERROR(Stop());
  CloseDB();
  return {};
}

Status CacheServer::Nuke() {
  // If the shutdown fails, the file is left alone, since the database may still be open.
  if (const Status closed = Shutdown(); !closed) {
    log::Errorf("Unable to close cache.db: %v", closed.error());
    return closed;
  }
  const Status removed = file::RemoveSQLiteDatabase(ServerDbPath());
  if (!removed) log::Errorf("Unable to remove cache.db: %v", removed.error());
  return removed;
}

// Ends neither the ports nor the polling; Shutdown() sees to those first.
void CacheServer::CloseDB() {
  modes_->closeWebFallbackFailures();
  store_->Close();
}

void CacheServer::ChangeRules(const std::function<void(Rules&)>& change) {
  std::shared_ptr<const Rules> previous;  // Its hooks are destroyed after the lock is released.
  // Copy on write: requests hold a shared pointer to constant rules, so a change goes into a copy
  // and running requests keep the set they began with. The lock covers copy, change and exchange,
  // or one of two simultaneous setters would be lost. Locals are destroyed in reverse order, so
  // `previous` has to stay declared above this line.
  const auto current = rules_.Lock();
  auto changed = std::make_shared<Rules>(**current);
  change(*changed);
  previous = std::exchange(*current, std::move(changed));
}

void CacheServer::SetCollectionMode(std::string_view collection, cache::CollectionMode mode) {
  // The subscript adds an entry with default settings for a collection not seen before, and leaves
  // the other settings of a known one as they are.
  ChangeRules([&](Rules& rules) { rules.collections[std::string(collection)].mode = mode; });
}

void CacheServer::SetCollectionExpiration(std::string_view collection, Duration expiration) {
  log::Debugf("Setting expiration for collection %v to %v", collection, expiration);
  ChangeRules([&](Rules& rules) {
    rules.collections[std::string(collection)].untilExpiration = expiration;
  });
}

void CacheServer::SetExpirationProvider(mapservices::ExpirationProvider provider) {
  // Start() installs the default provider whenever it really starts the listener, so a provider of
  // one's own has to be set after Start(), and again after a restart.
  ChangeRules([&](Rules& rules) { rules.expirationProvider = std::move(provider); });
}

void CacheServer::SetUrlReplacement(std::string_view collection, std::string_view search,
                                    std::string_view replace) {
  ChangeRules([&](Rules& rules) {
    // A collection has one such pair, and a later call replaces it.
    rules.collections[std::string(collection)].urlReplace = {std::string(search),
                                                             std::string(replace)};
  });
}

void CacheServer::SetBodyReplacement(std::string_view collection, std::string_view url_contains,
                                     std::string_view not_contains, std::string_view body_search,
                                     std::string_view body_replace, std::string_view content_type) {
  const BodyReplacement rule{.urlContains = std::string(url_contains),
                             .notContains = std::string(not_contains),
                             .bodySearch = std::string(body_search),
                             .bodyReplace = std::string(body_replace),
                             .contentType = std::string(content_type)};
  ChangeRules([&](Rules& rules) {
    std::vector<BodyReplacement>& list = rules.collections[std::string(collection)].bodyReplace;
    // A caller may repeat its settings without the list growing. New rules go to the end, and one
    // that differs from those present is added beside them.
    if (std::ranges::find(list, rule) == list.end()) list.push_back(rule);
  });
}

void CacheServer::SetRequestHeaders(HeaderSets by_service) {
  // Replaces the whole set instead of merging, so services missing from the new one lose their
  // headers.
  ChangeRules([&](Rules& rules) { rules.requestHeaders = std::move(by_service); });
}

void CacheServer::SetUrlRewriteBeforeWeb(UrlRewrite rewrite) {
  ChangeRules([&](Rules& rules) { rules.urlRewriteBeforeWeb = std::move(rewrite); });
}

void CacheServer::SetCustomHeaders(HeaderSets by_url_part) {
  ChangeRules([&](Rules& rules) { rules.responseHeaders = std::move(by_url_part); });
}

void CacheServer::SetAllowedOrigins(std::vector<std::string> origins) {
  ChangeRules([&](Rules& rules) { rules.allowedOrigins = std::move(origins); });
}

void CacheServer::SetAllowedHeaders(std::vector<std::string> headers) {
  ChangeRules([&](Rules& rules) { rules.allowedHeaders = std::move(headers); });
}

void CacheServer::AddCustomRequestHandler(CustomRequestHandler handler) {
  // Handlers add up in the order of the calls, unlike the settings above, which replace what was
  // there.
  ChangeRules([&](Rules& rules) { rules.customRequestHandlers.push_back(std::move(handler)); });
}

void CacheServer::SetInflightCallback(std::shared_ptr<Inflight> receiver) {
  // Goes straight to the reporter and not into the rules, so it is not tied to the set that a
  // request arrived under.
  inflight_.SetInflightCallback(std::move(receiver));
}

}  // namespace ovra::proxy
