// Turns the configured map into the description that the host's map view draws.
//
// The host never talks to an outside map service: remote layers point at the caching proxy, and the
// layers of synced collections at the local feature server. layers.h reads and edits the result.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "model/stored/feature_database.h"
#include "proxy/server/cache_server.h"
#include "schema/messages/messages.h"

namespace ovra::mapmodel {

struct MapViewOptions {
  // These two are put into the model as they are.
  std::optional<pb::PBExtent> extent;
  std::map<std::string, std::string> new_feature_defaults;

  // Without it, nothing can be added from the map and collections do not name their layers.
  const model::DbProvider* databases = nullptr;
  int feature_server_port = 0;
  std::string language;  // May be empty.
};

// It cannot fail: whatever is not to be had is logged, and left out or given its default. The proxy
// is asked for the map-services document, and for each layer's preview and status. Any thread may
// call this.
pb::PBMapViewModel MapViewModel(const pb::ConfigMap& map, proxy::CacheServer& cache,
                                const MapViewOptions& options);

}  // namespace ovra::mapmodel
