// The form of this module's requests. Private to it.
#pragma once

#include <string>
#include <utility>

#include "base/cache/request_handler.h"

namespace ovra::propertyinfo {

// A GET whose answer a caching proxy keeps fresh for a week: properties seldom change.
inline http::Request StoredForAWeek(const Context& ctx, std::string url,
                                    cache::CollectionMode mode = cache::kCacheThenWeb) {
  return {.url = std::move(url),
          .headers = {{cache::kModeHeader, std::string(mode)},
                      {cache::kCollectionHeader, "mapcache"},
                      {cache::kExpirationHeader, "604800"}},
          .context = ctx,
          .transfer = {.max_response_bytes = 64 << 20}};
}

}  // namespace ovra::propertyinfo
