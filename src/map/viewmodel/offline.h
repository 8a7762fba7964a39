// Readies the caching proxy for a map without coverage. Any thread may call these.
#pragma once

#include <memory>

#include "model/stored/feature_database.h"
#include "proxy/server/cache_server.h"
#include "proxy/tiles/layer_source.h"
#include "schema/messages/messages.h"

namespace ovra::mapmodel {

// Makes the proxy prefer stored map answers, registers the layers' body replacements, and fetches
// their service descriptions and warm-up URLs. A failure is logged and stops nothing.
void PrepCacheForOfflineMapping(const pb::ConfigMap& map, proxy::CacheServer& cache,
                                const model::DbProvider& databases);

// Registers one. "[CACHEPORT]" in its replacement text stands for a port of the proxy and the
// capability after it, so that "localhost:[CACHEPORT]/PATH" is a URL that the proxy admits.
void SetBodyReplacement(proxy::CacheServer& cache, const pb::ConfigMapLayerBodyReplacement& rule);

// The raster and vector layers, those of the background first, for the preparation of tiles.
tiles::LayerSource NewLayerSourceConfig(const pb::Config& config,
                                        std::shared_ptr<const mapservices::Serverjson> services);

}  // namespace ovra::mapmodel
