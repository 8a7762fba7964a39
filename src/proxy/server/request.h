// A request to the proxy, taken apart. Private to this module.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/http/message.h"
#include "proxy/server/rules.h"

namespace ovra::proxy {

// The collection of the authentication server's answers. Its targets show in log lines and errors
// without their query, which may hold what the user searched for, a person's name say.
inline constexpr std::string_view kAuthCollection = "mobile_auth";

struct CacheServerRequest {
  // As it arrived, with its service's headers added.
  http::Request Request;
  http::Headers serviceHeaders;
  std::shared_ptr<const Rules> rules;

  std::string coll;
  std::string urlString;  // The target: a key, or a host, path and query.
  std::string cacheKey;
  std::string mode;
  double untilExpirationSeconds = 0;  // 0 is never.
  Duration webRefreshWaitTimeout{};   // 0 is the default.
  std::string tag;

  bool IsGet() const { return Request.method == "GET"; }
  int64_t UntilExpiration() const;

  // The forms for log lines and errors (see RedactedKey()).
  std::string RedactedTarget() const;
  std::string String() const;
};

// The request is taken over, not copied: every request to the proxy passes here.
Result<CacheServerRequest> NewCacheServerRequest(http::Request&& request,
                                                 std::shared_ptr<const Rules> rules,
                                                 const http::Url& config_url);

// A target or stored key as log lines and errors show it: the credentials in its query replaced,
// and the user name that ends the key of a value kept per user (a stored token's) blanked.
std::string RedactedKey(std::string_view key);
// The same for a key of the collection: one of kAuthCollection ends in "?..." in place of its
// query.
std::string RedactedKey(std::string_view collection, std::string_view key);

// A URL or target of the collection for a log line: one of kAuthCollection ends in "?..." in place
// of its query, and any other is given to http::RedactSensitiveURL().
std::string RedactedURL(std::string_view collection, std::string_view url);

// A target as a URL, whether it has a scheme or not.
http::Url SplitTarget(std::string_view target);

// The target with the scheme that it is fetched by.
std::string CompleteTarget(std::string_view target, const http::Url& config_url);

// Fails for a target that parsers may read as going elsewhere than it seems to, which is never
// sent: one with a scheme of its own after the proxy's, a user name or password, a backslash, a "#"
// or a
// ".." segment.
Status CheckForwardable(std::string_view target);

// The target without its query items named "token", so that a stored answer keeps no credential
// and outlives the token that it was fetched with.
std::string KeyWithoutToken(std::string_view target);

}  // namespace ovra::proxy
