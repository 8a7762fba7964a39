// The requests that inspect or maintain the store instead of caching. Private to this module.
#pragma once

#include <optional>

#include "proxy/server/request.h"
#include "proxy/server/store.h"

namespace ovra::proxy {

// Nothing for a request that is left to the cache modes; that one has a collection and a mode.
std::optional<Result<cache::CacheServerResponse>> AnswerSpecialRoute(
    const CacheServerRequest& request, Store& store, const Clock& clock);

}  // namespace ovra::proxy
