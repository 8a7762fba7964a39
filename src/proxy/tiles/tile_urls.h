// The web addresses of the layers' tiles. Private to this module.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "proxy/server/cache_server.h"
#include "proxy/tiles/layer_source.h"
#include "proxy/tiles/tiles.h"

namespace ovra::tiles {

// The proxy's address for a web URL, in the collection of the map tiles.
std::string urlViaCache(std::string_view url, proxy::CacheServer& cache);

// The URL with "{z}", "{y}" and "{x}" of a vector layer's tiles. `layer_url` names the document
// that lists it, or a style that names that document. A template that was found is remembered for
// the life of the process. Any thread may call this.
Result<std::string> templateUrlForVectorLayer(const std::string& layer_url,
                                              proxy::CacheServer& cache);

// The URL of each tile in each layer of one kind that has the tile's level: coarse levels first,
// and then in order of their text.
std::vector<std::string> generateJobs(const std::vector<Tile>& tiles, const LayerSource& source,
                                      bool is_vector, proxy::CacheServer& cache);

}  // namespace ovra::tiles
