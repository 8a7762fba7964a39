// Moves one tile: from the web into the store, or from the store to a field box. Private to this
// module. Any thread may call these.
#pragma once

#include <string_view>

#include "proxy/server/cache_server.h"

namespace ovra::tiles {

// That the service has no such tile is no failure. The store keeps the tile under `tag` if there
// is one, so that the area it was fetched for can be deleted with its own tiles.
Status DownloadTile(proxy::CacheServer& cache, std::string_view url, bool is_vector,
                    std::string_view tag = "");

// The box runs a caching proxy of its own, and keeps the tile under `tag` if there is one.
Status PushTile(proxy::CacheServer& cache, std::string_view url, std::string_view box_url,
                std::string_view tag);

}  // namespace ovra::tiles
