// Fetches configuration documents through the caching proxy, once per process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "base/oqtime/clock.h"

namespace ovra::cache {

// The document at `url`, which has the proxy's form: "/config/HOST/FILE". It comes from the first
// of these that has it:
//
//  1. a local development server;
//  2. the process-wide memo of earlier answers, which is never cleared;
//  3. with `force_refresh_seconds` above 0, the web;
//  4. the proxy's store. Unless the web was just tried, a copy older than an hour, or stamped later
//     than now, is answered and then refreshed by a background task, which keeps `handler` alive;
//  5. the web.
//
// Any thread may call this. Calls for one URL at the same time share one fetch.
Result<std::string> CachedFetch(std::string_view url, std::shared_ptr<CacheRequestHandler> handler,
                                int force_refresh_seconds = 0, const Clock& clock = SystemClock());

// What the memo holds for `url`.
std::optional<std::string> MemCachedValueForKey(std::string_view url);

// The file named by the last element of `url`, if a local development server is used and has it.
std::optional<std::string> ReadFromLocal(std::string_view url);

}  // namespace ovra::cache
