// Everything that the proxy's setters can change. Private to this module.
//
// A Rules that has been published is never changed: a setter publishes a changed copy, and each
// request keeps the one that was current when it arrived. So no lock is held while a hook runs.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/cache/request_handler.h"
#include "org/mapservices/expiration.h"
#include "proxy/server/options.h"

namespace ovra::proxy {

struct BodyReplacement {
  std::string urlContains;
  std::string notContains;
  std::string bodySearch;
  std::string bodyReplace;
  std::string contentType;

  bool operator==(const BodyReplacement&) const = default;
};

struct UrlReplacement {
  std::string search;
  std::string replace;
};

struct CollectionRules {
  std::string mode = cache::kWebThenCache;
  Duration untilExpiration{};
  UrlReplacement urlReplace;
  std::vector<BodyReplacement> bodyReplace;
};

struct Rules {
  // The defaults, for a collection that has no rules of its own.
  const CollectionRules& For(std::string_view collection) const;

  std::map<std::string, CollectionRules, std::less<>> collections;
  mapservices::ExpirationProvider expirationProvider;
  HeaderSets requestHeaders;
  UrlRewrite urlRewriteBeforeWeb;

  HeaderSets responseHeaders;
  std::vector<std::string> allowedOrigins = {"*"};
  std::vector<std::string> allowedHeaders;
  std::vector<CustomRequestHandler> customRequestHandlers;
};

// Applies the rules that fit, in order. A body packed with gzip is unpacked for that.
void handleBodyReplacements(const std::vector<BodyReplacement>& rules, std::string_view target,
                            cache::CacheServerResponse& answer);

}  // namespace ovra::proxy
