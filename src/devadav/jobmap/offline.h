// Readies a job's map for work without coverage: the tiles of its extent, in every background,
// raster and vector layer of its map, are fetched into the caching proxy, and the host hears how
// far that has come. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "proxy/tiles/layer_source.h"
#include "proxy/tiles/prep_manager.h"
#include "schema/messages/messages.h"

namespace ovra::jobmap {

// For an encoded map view model. Returns when the preparation has ended.
Status PrepOffline(const appstate::Snapshot& app, std::string_view name,
                   std::string_view view_model);

// Builds the job's map, which becomes the current job, and prepares it in the background.
Status prepOffline(const appstate::Snapshot& app, std::string_view collection,
                   std::string_view sub_collection, std::string_view global_id);

// Prepares the map's extent, under `name`, and returns when that has ended.
Status doPrepOffline(const appstate::Snapshot& app, std::string_view name,
                     const pb::PBMapViewModel& map);

// The layers whose tiles are prepared: the background and raster layers, and the vector layers.
std::vector<tiles::PrepLayer> OfflineLayers(const pb::PBMapViewModel& map);

// Passes each report of a preparation to the host as an event. Threads may share it.
class OfflineProgress final : public tiles::IPrepareProgress {
 public:
  explicit OfflineProgress(appstate::Snapshot app) : app_(std::move(app)) {}
  void Progress(const pb::PBPrepareOffline& progress) override;

 private:
  const appstate::Snapshot app_;
};

}  // namespace ovra::jobmap
