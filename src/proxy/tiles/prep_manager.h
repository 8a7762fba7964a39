// Prepares an area for work without coverage: fetches its map tiles into the proxy's store, or
// copies them from there to a field box.
//
//   NewMultiPrepManager({.orderID = id, .extent = area, .cache = proxy, .source = layers,
//                        .maxTiles = 100}, &progress)->WorkWait();
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/task/event.h"
#include "base/task/guarded.h"
#include "base/task/task.h"
#include "geo/geometry/records.h"
#include "proxy/server/cache_server.h"
#include "proxy/tiles/layer_source.h"
#include "schema/messages/messages.h"

namespace ovra::tiles {

// Hears, at most ten times a second for each kind of tile, that more jobs are finished. All are
// when Progress equals Total. A preparation without jobs reports nothing.
class IPrepareProgress {
 public:
  virtual ~IPrepareProgress() = default;
  virtual void Progress(const pb::PBPrepareOffline& status) = 0;
};

struct PrepOrder {
  std::string orderID;
  geometry::Extent extent;  // In EPSG:25833.
  std::shared_ptr<proxy::CacheServer> cache;
  LayerSource source;
  int64_t maxTiles = 0;  // For each layer; see GetTiles().

  // The store keeps fetched tiles under `tag`, if there is one. With the address of a field box,
  // the tiles are pushed there under it instead of fetched.
  std::string rpiCacheServerUrl;
  std::string tag;

  const Clock* clock = &SystemClock();
};

// The preparation of one kind of tile. It runs once. A job that fails is counted and logged, and is
// not tried again. Threads may share it; destroying it aborts it and waits.
class PrepManager {
 public:
  // Lists the jobs, which for vector layers may ask the web. `progress` may be null, and must
  // outlive the manager.
  PrepManager(PrepOrder order, int workers, bool is_vector, IPrepareProgress* progress);
  ~PrepManager() { aborted_ = true; }

  // Starts the workers. Unless `async`, reports on this thread and returns when they have ended.
  void Work(bool async);

  // The workers finish the jobs in hand and take no more.
  void Abort();

  pb::PBPrepareOffline Status() const;

 private:
  struct Tally {
    int64_t succeeded = 0;
    int64_t failed = 0;
  };

  void RunWorker();
  void addResult(const std::string& url, const ovra::Status& result);
  void ReportUntilDone();

  const PrepOrder order_;
  const int workers_;
  const bool is_vector_;
  IPrepareProgress* const progress_;
  const std::vector<std::string> jobs_;

  std::atomic<size_t> next_job_ = 0;
  std::atomic<bool> aborted_ = false;
  std::atomic<int> running_ = 0;
  task::Guarded<Tally> tally_;
  task::Event done_;
  task::Group tasks_;
};

// The raster and the vector preparation of one area, reported as one. Threads may share it.
class MultiPrepManager final : private IPrepareProgress {
 public:
  // `progress` may be null, and must outlive the manager. It is called by one thread at a time, and
  // may call Abort().
  MultiPrepManager(const PrepOrder& order, IPrepareProgress* progress);

  // Runs both at once, and returns when both have ended.
  void WorkWait();
  void Abort();

  // The sum of both, as reported.
  pb::PBPrepareOffline Status() const;

 private:
  void Progress(const pb::PBPrepareOffline& status) override;

  IPrepareProgress* const progress_;
  std::mutex reporting_;  // So that an older sum never follows a newer one.
  PrepManager raster_;
  PrepManager vector_;
};

std::unique_ptr<MultiPrepManager> NewMultiPrepManager(const PrepOrder& order,
                                                      IPrepareProgress* progress);

}  // namespace ovra::tiles
