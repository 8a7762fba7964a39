// The two things about a layer that may have to be fetched. Failures are logged. Private to this
// module.
#pragma once

#include <string>

#include "proxy/server/cache_server.h"

namespace ovra::mapmodel {

// The image that a layer's `preview` names by its URL, or holds as base64; empty when there is
// none.
std::string FetchPreview(proxy::CacheServer& cache, const std::string& preview);

// When the layer's stalest part was last verified, in seconds since 1970; 0 when that is not known.
// It never waits for the web, so the first map that asks gets 0.
double OldestVerifiedSyncDate(proxy::CacheServer& cache, const std::string& status_url);

}  // namespace ovra::mapmodel
