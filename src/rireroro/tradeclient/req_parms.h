// The optional last argument of every request to the trade system: how the caching proxy is to
// answer it, and what is sent. A plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/task/context.h"

namespace ovra::tradeclient {

// The cache modes that callers name (the proxy knows a few more).
inline constexpr const char* kWebThenCache = "WebThenCache";
inline constexpr const char* kCacheThenWeb = "CacheThenWeb";
inline constexpr const char* kCacheOnly = "CacheOnly";
inline constexpr const char* kWebNoCache = "WebNoCache";
inline constexpr const char* kReadWebUpdateCache = "ReadWebUpdateCache";

// When a caller passes one, every field comes from it: a value that sets only `Mode` sends no
// time-out and asks for no expiration. Only a request made without any gets the defaults of
// DefaultReqParms().
struct ReqParms {
  Context ctx;        // Cancels the request.
  std::string Mode;   // The proxy's cache mode; it also picks how a read is carried out.
  float Timeout = 0;  // Seconds; sent when above 0.
  float WebRefreshWithCacheFallbackTimeout = 0;
  std::string method;      // Empty means GET.
  int64_t Expiration = 0;  // Seconds that the proxy keeps the answer.
  std::string body;
  std::string ContentType;  // Empty means JSON in UTF-8.
};

// What a request made without parameters uses.
inline ReqParms DefaultReqParms() {
  return {.Mode = kWebThenCache, .Timeout = 60, .method = "GET", .Expiration = 3600};
}

// A read of what the trade system holds now, for a write built on it: its answer alone, never the
// proxy's older copy, which a successful read refreshes for reading offline.
inline ReqParms CurrentReqParms() {
  ReqParms parms = DefaultReqParms();
  parms.Mode = kReadWebUpdateCache;
  return parms;
}

// The optional trailing parameters of an operation; only the first one given counts.
using OptParms = std::optional<ReqParms>;

}  // namespace ovra::tradeclient
