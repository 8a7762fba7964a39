#include "proxy/server/request.h"

#include <algorithm>

#include "base/http/loopback.h"
#include "base/http/redact.h"
#include "base/http/url.h"
#include "base/oqenv/oqenv.h"
#include "base/settings/settings.h"
#include "base/text/lists.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/number.h"
#include "proxy/server/cache_server.h"
#include "proxy/server/service_headers.h"

namespace ovra::proxy {
namespace {

constexpr double kSecondsPerDay = 24 * 60 * 60;

// Values kept per user, under a key that ends in the user name: an e-mail address or a phone
// number.
constexpr std::string_view kPerUserKeys[] = {"/cached_token/", "/cached_retro_token/"};

// The address by which an Android emulator reaches the machine that it runs on.
constexpr std::string_view kEmulatorHost = "10.0.2.2";

struct Address {
  std::string collection;
  std::string target;
};

// The URL without the scheme of the proxy's own address and that of the target. A URL in the
// target's query keeps its own: a resource proxy is asked for it as it is.
std::string WithoutSchemes(std::string_view url) {
  const auto [path, query, has_query] = text::Cut(url, "?");
  std::string bare = text::ReplaceFirst(text::ReplaceFirst(path, "http://", ""), "https://", "");
  return has_query ? text::Concat({bare, "?", query}) : bare;
}

// Every request passes here, most of them for a tile in memory, so the URL is cut up in place.
Result<Address> urlAndCollectionFromRequest(const http::Request& request) {
  std::string_view url = request.url;
  std::string without_schemes;
  if (const std::string_view path = text::Cut(url, "?").before;
      path.contains("http://") || path.contains("https://")) {
    without_schemes = WithoutSchemes(url);
    url = without_schemes;
  }
  if (std::string named = request.headers.Get(cache::kCollectionHeader); !named.empty()) {
    return Address{std::move(named), std::string(url)};
  }
  // The pieces of "/COLLECTION/TARGET": before the first "/", up to the second, and the rest.
  const text::CutResult first = text::Cut(url, "/");
  const auto [collection, target, has_target] = text::Cut(first.after, "/");
  const bool lists_keys = request.headers.Get(cache::kModeHeader) == cache::kCollectionKeys;
  if (first.found && (!has_target || lists_keys)) return Address{std::string(collection), ""};
  if (has_target && !target.empty()) return Address{std::string(collection), std::string(target)};
  return Errorf("%w: got '%s'", Error(cache::kInvalidUrl), http::RedactSensitiveURL(url));
}

std::optional<double> NumberIn(const http::Headers& headers, std::string_view name) {
  if (!headers.Has(name)) return std::nullopt;
  const Result<double> number = text::ParseDouble(headers.Get(name));
  return number ? std::optional(*number) : std::nullopt;
}

double ExpirationSeconds(const Rules& rules, const CollectionRules& collection,
                         const Address& address, const http::Headers& headers) {
  const int64_t days =
      rules.expirationProvider ? rules.expirationProvider(address.target, address.collection) : 0;
  const double seconds = NumberIn(headers, cache::kExpirationHeader)
                             .value_or(static_cast<double>(days) * kSecondsPerDay);
  return seconds != 0 ? seconds : oqtime::ToSeconds(collection.untilExpiration);
}

bool cacheURLUsesPlainHTTP(std::string_view target) {
  const std::string host = SplitTarget(target).Hostname();
  return http::IsLoopbackHost(host) || host == kEmulatorHost ||
         (http::IsPrivateAddress(host) && oqenv::ExpectsLocal());
}

bool HasPlainHttpPrefix(std::string_view target) {
  return std::ranges::any_of(
      GetSettings().Proxy.PlainHttpHostPrefixes,
      [&](const std::string& prefix) { return !prefix.empty() && target.starts_with(prefix); });
}

// As "http://" or "HTTPS://": the request's own scheme has already been taken off.
bool StartsWithScheme(std::string_view target) {
  const size_t colon = target.find("://");
  if (colon == 0 || colon == std::string_view::npos) return false;
  const std::string_view scheme = target.substr(0, colon);
  return text::IsAsciiLetter(scheme.front()) &&
         scheme.find_first_not_of(
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") ==
             std::string_view::npos;
}

// Whether a query item is named "token" as a server reads the name: decoded, in any letter case.
bool IsTokenItem(std::string_view item) {
  const std::string_view name = text::Cut(item, "=").before;
  const Result<std::string> decoded = http::QueryUnescape(name);
  return text::EqualFoldAscii(decoded ? *decoded : name, "token");
}

// Whether a header's URL is one of the library's own: a page that the map view loaded through the
// proxy names it, capability and all.
bool NamesLoopback(std::string_view url) {
  return !url.empty() && (url.contains(http::LoopbackCapability()) ||
                          http::IsLoopbackHost(http::SplitUrl(url).Hostname()));
}

// The map view's own cookies and the loopback page that it came from are no upstream's business.
// A host that wants a referrer gets its own origin, as from a page of its own. Only then is the
// request's target, `asked`, completed.
void ForgetTheCaller(http::Headers& headers, std::string_view asked, const http::Url& config_url) {
  headers.Remove("Cookie");
  if (NamesLoopback(headers.Get("Origin"))) headers.Remove("Origin");
  if (!NamesLoopback(headers.Get("Referer"))) return;
  const std::string upstream = CompleteTarget(asked, config_url);
  const http::Url target = http::SplitUrl(upstream);
  if (target.host.empty() || NamesLoopback(upstream)) {
    headers.Remove("Referer");
  } else {
    headers.Set("Referer", text::Concat({target.scheme, "://", target.host, "/"}));
  }
}

}  // namespace

int64_t CacheServerRequest::UntilExpiration() const {
  return TruncateToInt64(untilExpirationSeconds);
}

std::string RedactedKey(std::string_view key) {
  std::string shown = http::RedactSensitiveURL(key);
  for (const std::string_view per_user : kPerUserKeys) {
    if (const size_t at = shown.find(per_user); at != std::string::npos) {
      shown.resize(at + per_user.size());
    }
  }
  return shown;
}

namespace {

// A target of kAuthCollection shows without its query, which may hold what the user searched for.
std::string ShownInCollection(std::string_view collection, std::string_view target,
                              std::string (*redact)(std::string_view)) {
  if (collection != kAuthCollection) return redact(target);
  const text::CutResult parts = text::Cut(target, "?");
  return text::Concat({redact(parts.before), parts.found ? "?..." : ""});
}

}  // namespace

std::string RedactedKey(std::string_view collection, std::string_view key) {
  return ShownInCollection(collection, key,
                           [](std::string_view shown) { return RedactedKey(shown); });
}

std::string RedactedURL(std::string_view collection, std::string_view url) {
  return ShownInCollection(collection, url, http::RedactSensitiveURL);
}

std::string CacheServerRequest::RedactedTarget() const {
  return http::CallerTextForLog(RedactedKey(coll, urlString));
}

std::string CacheServerRequest::String() const {
  return Sprintf("url %v, coll %v, urlString %v, mode %v, exp %v, tag %v",
                 http::CallerTextForLog(RedactedKey(Request.url)), http::CallerTextForLog(coll),
                 RedactedTarget(), http::CallerTextForLog(mode), untilExpirationSeconds,
                 http::CallerTextForLog(tag));
}

Result<CacheServerRequest> NewCacheServerRequest(http::Request&& request,
                                                 std::shared_ptr<const Rules> rules,
                                                 const http::Url& config_url) {
  ASSIGN_OR_RETURN(const Address address, urlAndCollectionFromRequest(request));
  const CollectionRules& collection = rules->For(address.collection);

  CacheServerRequest parsed{
      .Request = std::move(request), .rules = std::move(rules), .coll = address.collection};
  http::Headers& headers = parsed.Request.headers;
  const Rules& all = *parsed.rules;
  parsed.urlString = collection.urlReplace.search.empty()
                         ? address.target
                         : text::ReplaceFirst(address.target, collection.urlReplace.search,
                                              collection.urlReplace.replace);
  ForgetTheCaller(headers, parsed.urlString, config_url);
  if (!all.requestHeaders.empty()) {
    parsed.serviceHeaders =
        HeadersForService(all.requestHeaders, CompleteTarget(parsed.urlString, config_url));
    for (const auto& [name, value] : parsed.serviceHeaders) headers.Set(name, value);
  }

  parsed.cacheKey = headers.Get(cache::kCacheKeyHeader);
  if (parsed.cacheKey.empty()) parsed.cacheKey = KeyWithoutToken(parsed.urlString);
  parsed.mode = text::FirstNonEmpty({headers.Get(cache::kModeHeader), collection.mode});
  parsed.untilExpirationSeconds = ExpirationSeconds(all, collection, address, headers);
  if (const double wait = NumberIn(headers, cache::kFallbackTimeoutHeader).value_or(0); wait > 0) {
    parsed.webRefreshWaitTimeout = oqtime::DurationFromSeconds(wait);
  }
  parsed.tag = headers.Get(cache::kTagHeader);
  return parsed;
}

http::Url SplitTarget(std::string_view target) {
  http::Url url = http::SplitUrl(target);
  return url.host.empty() ? http::SplitUrl(text::Concat({"//", target})) : url;
}

Status CheckForwardable(std::string_view target) {
  const auto refuse = [&] {
    return Errorf("%w: got '%s'", Error(cache::kInvalidUrl), http::RedactSensitiveURL(target));
  };
  const std::string_view before_query = text::Cut(target, "?").before;
  const std::string_view authority = before_query.substr(0, before_query.find('/'));
  if (StartsWithScheme(target)) return refuse();
  if (authority.contains('@') || text::ContainsAny(target, "\\#")) return refuse();
  // A server may decode a segment before it splits the path, at a backslash as well as at "/".
  for (const std::string& segment : text::Split(before_query, "/")) {
    const std::string decoded = http::Url{.path = segment}.DecodedPath();
    if (decoded.contains('\\')) return refuse();
    if (text::ContainsString(text::Split(decoded, "/"), "..")) return refuse();
  }
  return {};
}

std::string KeyWithoutToken(std::string_view target) {
  const auto [path, query, has_query] = text::Cut(target, "?");
  if (!has_query) return std::string(target);
  std::vector<std::string> kept;
  for (const std::string& item : text::Split(query, "&")) {
    if (!IsTokenItem(item)) kept.push_back(item);
  }
  if (kept.empty()) return std::string(path);
  return text::Concat({path, "?", text::Join(kept, "&")});
}

std::string StoreKeyFor(std::string_view url) { return KeyWithoutToken(WithoutSchemes(url)); }

std::string UrlViaProxy(std::string_view url, std::string_view prefix) {
  const auto [path, query, has_query] = text::Cut(url, "?");
  const std::string proxied =
      text::ReplaceFirst(text::ReplaceFirst(path, "http://", prefix), "https://", prefix);
  return has_query ? text::Concat({proxied, "?", query}) : proxied;
}

std::string CompleteTarget(std::string_view target, const http::Url& config_url) {
  if (target.starts_with("http://") || target.starts_with("https://")) return std::string(target);
  if (text::Cut(target, "/").before == config_url.host)
    return text::Concat({config_url.scheme, "://", target});
  const bool plain = cacheURLUsesPlainHTTP(target) || HasPlainHttpPrefix(target);
  return text::Concat({plain ? "http://" : "https://", target});
}

}  // namespace ovra::proxy
