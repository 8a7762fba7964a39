/*
 * Fetches the tiles of a job's map into the caching proxy and reports the progress to the host.
 * The map comes either encoded from the caller or from mapVM, and both ways meet in doPrepOffline,
 * which hands extent, layers and proxy to a preparation and waits for it. The preparation reports
 * through OfflineProgress, which logs some reports and sends them all on as events.
 */
#include "devadav/jobmap/offline.h"

#include <memory>
#include <utility>

#include "base/log/log.h"
#include "base/task/task.h"
#include "devadav/jobmap/job_map.h"
#include "model/messages/geometries.h"
#include "schema/wire/log_text.h"
#include "schema/wire/wire.h"

namespace ovra::jobmap {
namespace {

// In tiles: reports at 0, 50 and 100 are logged, one at 7 is not.
constexpr int64_t kProgressLogInterval = 50;

void AddLayers(const auto& layers, bool is_vector, std::vector<tiles::PrepLayer>& prepared) {
  for (const pb::PBMapViewModelLayer& layer : layers) {
    prepared.push_back({.IsVector = is_vector, .Name = layer.name(), .URL = layer.url()});
  }
}

}  // namespace

std::vector<tiles::PrepLayer> OfflineLayers(const pb::PBMapViewModel& map) {
  std::vector<tiles::PrepLayer> layers;
  AddLayers(map.baselayers(), false, layers);
  AddLayers(map.rasterlayers(), false, layers);
  AddLayers(map.vectorlayers(), true, layers);
  return layers;
}

Status PrepOffline(const appstate::Snapshot& app, std::string_view name,
                   std::string_view view_model) {
  // Empty bytes are a valid encoding of an empty message, so they pass here and fail later for
  // want of an extent.
  ASSIGN_OR_RETURN(const pb::PBMapViewModel map, wire::Decode<pb::PBMapViewModel>(view_model));
  return doPrepOffline(app, name, map);
}

Status prepOffline(const appstate::Snapshot& app, std::string_view collection,
                   std::string_view sub_collection, std::string_view global_id) {
  // Built before the task starts, so that a bad job fails to the caller. What goes wrong
  // afterwards is only logged.
  ASSIGN_OR_RETURN(pb::PBMapViewModel map, mapVM(app, collection, sub_collection, global_id));
  log::Debug("Prep offline running async");
  // The task outlives this call, so it owns its name and map; the caller's string views may be
  // gone by then.
  task::Spawn([app, name = std::string(global_id), map = std::move(map)] {
    if (const Status prepared = doPrepOffline(app, name, map); !prepared) {
      log::Warnf("Prep offline %v failed: %v", name, prepared.error());
    }
  });
  return {};
}

Status doPrepOffline(const appstate::Snapshot& app, std::string_view name,
                     const pb::PBMapViewModel& map) {
  const std::shared_ptr<proxy::CacheServer> cache = app.CacheServer();
  if (!cache) return Errorf("the caching proxy is not running");
  ASSIGN_OR_RETURN(const mapservices::ServerDocument services, cache->ServerJSON());
  if (!map.has_extent()) return Errorf("missing extent");

  // Declared before the preparation, which keeps a pointer to it, and so destroyed after it.
  OfflineProgress progress(app);
  const std::unique_ptr<tiles::MultiPrepManager> preparation = tiles::NewMultiPrepManager(
      {.orderID = std::string(name),
       .extent = model::ToAgsExtent(map.extent()),
       .cache = cache,
       .source = {.Layers = OfflineLayers(map), .Services = services.parsed},
       .maxTiles = app.config().PrepMapTileCount,
       .clock = &app.clock()},
      &progress);
  preparation->WorkWait();
  // A preparation without tiles reports nothing of itself, and the host would wait for its end.
  if (const pb::PBPrepareOffline ended = preparation->Status(); ended.total() == 0) {
    progress.Progress(ended);
  }
  return {};
}

void OfflineProgress::Progress(const pb::PBPrepareOffline& progress) {
  // Also true for 0 of 0, which is how a preparation without tiles counts as ended.
  if (progress.progress() == progress.total()) {
    log::Debugf("Job done, persisting state %v and removing url manager", wire::LogText(progress));
  } else if (progress.progress() % kProgressLogInterval == 0) {
    log::Debugf("Progress callback %v/%v (%v)", progress.progress(), progress.failures(),
                progress.total());
  }
  pb::PBCallback event;
  *event.mutable_prepareoffline() = progress;
  app_.env().events.passCallback(event);
}

}  // namespace ovra::jobmap
