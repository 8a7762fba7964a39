// A coarser picture of the right area, for a map tile that neither the store nor the web has.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "base/cache/request_handler.h"

namespace ovra::proxy {

// What the store holds under a key, in the collection of the map tiles.
using TileLookup =
    std::function<Result<std::optional<cache::CacheServerResponse>>(std::string_view key)>;

// Draws the tile at `key` from its nearest stored ancestor, at most `max_levels` up. A tile's key
// ends in "/LEVEL/ROW/COLUMN" before an optional extension and query; ".pbf" marks a vector tile.
//
// Answers nothing for any other key, and when there is no ancestor. The nearest one decides: if it
// is damaged, that is the error. Any number of threads may call this.
Result<std::optional<cache::CacheServerResponse>> tryFallbackFromParentTile(
    std::string_view key, int max_levels, const TileLookup& lookup);

}  // namespace ovra::proxy
