/*
 * Builds the functions that tell how many days a response may be kept, given its URL and
 * collection. The default one takes its lifetimes from the server's document; the app's one looks
 * at the layers of its configuration first and passes what they do not cover to a fallback. Both
 * read their source once, when built, so later changes to it need a new provider. Copies of a
 * provider share its state.
 */
#include "org/mapservices/expiration.h"

#include <mutex>
#include <shared_mutex>

#include "base/http/redact.h"
#include "base/log/log.h"
#include "base/oqtime/clock.h"
#include "base/task/rw_lock.h"
#include "base/text/strings.h"

namespace ovra::mapservices {
namespace {

constexpr std::string_view kMapCollection = "mapcache";
constexpr std::string_view kMapServer = "/MapServer";

using DaysByText = std::map<std::string, ExpirationDays, std::less<>>;

// True about once in 1024 calls: the rules run for every tile.
bool Sampled() { return SystemClock().Now().time_since_epoch().count() % 1024 == 0; }

// The longest address found anywhere in the URL wins, so a layer at "a/b/c" overrides one at
// "a/b". Comparing lengths first spares a text search that could not change the result.
std::optional<ExpirationDays> LongestPartOf(std::string_view url, const DaysByText& parts) {
  const DaysByText::value_type* best = nullptr;
  for (const auto& part : parts) {
    if ((!best || part.first.size() > best->first.size()) && url.contains(part.first)) best = &part;
  }
  return best ? std::optional(best->second) : std::nullopt;
}

// The lifetime of the service that `prefix`, a URL up to its first "/MapServer", names: the
// service's name must fill the path segments before "/MapServer", so that "foto" does not lend
// its lifetime to "ortofoto".
std::optional<ExpirationDays> ServiceOf(std::string_view prefix, const DaysByText& services) {
  std::optional<ExpirationDays> days;
  // Tries the whole prefix, then what follows each slash, so the longest name wins:
  // "h/x/foto/MapServer", "x/foto/MapServer", "foto/MapServer".
  for (size_t from = 0; from != std::string_view::npos;) {
    if (const auto found = services.find(prefix.substr(from)); found != services.end()) {
      days = found->second;
      break;
    }
    from = prefix.find('/', from);
    if (from != std::string_view::npos) ++from;
  }
  return days;
}

// Lifetimes by service, with a memory of the URL prefixes already resolved. After construction
// only that memory changes, so it alone needs the lock.
class ServiceLifetimes {
 public:
  explicit ServiceLifetimes(const Serverjson& document) : default_(document.CacheExpiresDays) {
    for (const auto& [name, days] : document.LayersWithExpiration()) {
      services_.emplace(text::Concat({name, kMapServer}), days);
    }
  }

  ExpirationDays For(std::string_view url, std::string_view collection) {
    if (collection != kMapCollection) return 0;
    const size_t at = url.find(kMapServer);
    if (at == std::string_view::npos) return default_;
    // Ends with the marker, so the tiles of one service share a single remembered entry.
    const std::string_view prefix = url.substr(0, at + kMapServer.size());

    if (const auto days = Remembered(prefix)) {
      if (Sampled())
        log::Debugf("default exp sample: %v exp=%v col=%v", http::RedactSensitiveURL(url), *days,
                    collection);
      return *days;
    }
    const auto days = ServiceOf(prefix, services_);
    // A miss is not remembered, which keeps prefixes_ to URLs of known services.
    if (!days) return default_;
    const std::unique_lock lock(lock_);
    // Two threads may both get here with the same prefix. The second insertion then does nothing,
    // and both hold the same value, since services_ is fixed.
    prefixes_.emplace(prefix, *days);
    return *days;
  }

 private:
  std::optional<ExpirationDays> Remembered(std::string_view prefix) {
    // Shared, so that tiles already known do not wait for each other. The days are returned by
    // value, as a reference would outlive the lock.
    const std::shared_lock lock(lock_);
    const auto found = prefixes_.find(prefix);
    return found == prefixes_.end() ? std::nullopt : std::optional(found->second);
  }

  const ExpirationDays default_;
  DaysByText services_;  // By "NAME/MapServer".
  task::RwLock lock_;
  DaysByText prefixes_;  // By a URL up to its first "/MapServer".
};

}  // namespace

ExpirationProvider DefaultExpirationProvider(ServerJSONProvider& source) {
  const auto document = source.ServerJSON();
  if (!document || !document->parsed) {
    log::Warnf("Unable to set up default cache expiration: %v",
               document ? "no document" : document.error().text());
    // Without a document everything gets 0 days, the map collection included.
    return [](std::string_view, std::string_view) -> ExpirationDays { return 0; };
  }
  // The bound shared pointer keeps the lifetimes, and their memory, alive as long as any copy of
  // the provider.
  return std::bind_front(&ServiceLifetimes::For,
                         std::make_shared<ServiceLifetimes>(*document->parsed));
}

ExpirationProvider AppExpirationProvider(const pb::Config* config, ExpirationProvider fallback) {
  if (config == nullptr || config->map().layers().empty()) return fallback;

  auto layers = std::make_shared<DaysByText>();
  for (const auto& layer : config->map().layers()) {
    // A layer without a positive number of days sets nothing; its URLs go on to the fallback.
    if (layer.url().empty() || layer.cacheexpirationdays() <= 0) continue;
    const std::string address(
        text::TrimPrefix(text::TrimPrefix(layer.url(), "https://"), "http://"));
    // Every URL holds the empty text: an address that is only a scheme names no service.
    if (address.empty()) continue;
    (*layers)[address] = layer.cacheexpirationdays();
  }
  // The map owns its texts, so `config` need not outlive this call. It is not changed from here
  // on, so threads can read it without a lock.
  return
      [layers, fallback = std::move(fallback)](std::string_view url, std::string_view collection) {
        const auto days = collection == kMapCollection ? LongestPartOf(url, *layers) : std::nullopt;
        if (!days) return fallback(url, collection);
        if (Sampled())
          log::Debugf("app exp cache hit: url=%v exp=%v", http::RedactSensitiveURL(url), *days);
        return *days;
      };
}

}  // namespace ovra::mapservices
