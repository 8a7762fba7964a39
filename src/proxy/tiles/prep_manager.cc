/*
 * Prepares tiles for offline use with two managers, one for raster and one for vector layers. Each
 * lists its jobs when built; its workers then draw from that list and count results in a shared
 * tally, while a reporter polls the tally and calls the progress receiver. The combined manager is
 * that receiver for both, and passes on the sum of their counts.
 */
#include "proxy/tiles/prep_manager.h"

#include "base/http/redact.h"
#include "base/log/log.h"
#include "base/task/sleep.h"
#include "geo/tiling/map_server_info.h"
#include "proxy/tiles/tile_urls.h"
#include "proxy/tiles/transfer.h"

namespace ovra::tiles {
namespace {

constexpr int64_t kWkid = 25833;
constexpr int64_t kStartLevel = 14;
constexpr int64_t kMaxRasterLevel = 16;
constexpr int64_t kMaxVectorLevel = 15;

constexpr int kWorkers = 10;
constexpr Duration kPauseBetweenJobs = 5ms;
constexpr Duration kReportInterval = 100ms;

std::vector<std::string> JobsFor(const PrepOrder& order, bool is_vector) {
  const std::vector<Tile> tiles =
      GetTiles(order.extent, tiling::ReadMapServerInfoForWKID(kWkid, is_vector), order.maxTiles,
               kStartLevel, is_vector ? kMaxVectorLevel : kMaxRasterLevel);
  return generateJobs(tiles, order.source, is_vector, *order.cache);
}

}  // namespace

PrepManager::PrepManager(PrepOrder order, int workers, bool is_vector, IPrepareProgress* progress)
    : order_(std::move(order)),
      workers_(std::max(workers, 1)),
      is_vector_(is_vector),
      progress_(progress),
      jobs_(JobsFor(order_, is_vector)) {}

void PrepManager::Work(bool async) {
  log::Debugf("Starting up %v workers", workers_);
  // Counts all workers before the first starts. Counted one by one, a quick worker could bring the
  // number to 0 and signal the end while others had yet to begin.
  running_ += workers_;
  for (int i = 0; i < workers_; ++i) {
    tasks_.Spawn([this] {
      RunWorker();
      if (--running_ == 0) done_.Set();
    });
  }
  if (async) {
    tasks_.Spawn([this] { ReportUntilDone(); });
  } else {
    ReportUntilDone();
  }
}

void PrepManager::Abort() {
  log::Debugf("Aborting %v workers", workers_);
  // Only raises a flag. Workers look at it between jobs, so a tile in progress is finished first,
  // and Abort does not wait for that.
  aborted_ = true;
}

pb::PBPrepareOffline PrepManager::Status() const {
  const Tally tally = tally_.Load();
  pb::PBPrepareOffline status;
  status.set_orderid(order_.orderID);
  // Progress counts failures too: 7 tiles fetched and 3 failed out of 20 give progress 10,
  // failures 3 and total 20.
  status.set_progress(tally.succeeded + tally.failed);
  status.set_failures(tally.failed);
  status.set_total(std::ssize(jobs_));

  pb::PBExtent& extent = *status.mutable_extent();
  extent.set_xmax(order_.extent.Xmax);
  extent.set_xmin(order_.extent.Xmin);
  extent.set_ymax(order_.extent.Ymax);
  extent.set_ymin(order_.extent.Ymin);
  extent.set_wkid(order_.extent.SpatialReference.Wkid);
  return status;
}

void PrepManager::RunWorker() {
  // Each worker takes the next free index, so a job goes to one worker. A job drawn after an abort
  // is dropped uncounted, which leaves progress below the total.
  for (size_t job = next_job_++; job < jobs_.size(); job = next_job_++) {
    if (aborted_) {
      log::Debug("Worker done (aborted)");
      return;
    }
    const std::string& url = jobs_[job];
    // With a cache server URL in the order the tile is pushed there; an empty one means a plain
    // download.
    addResult(url, order_.rpiCacheServerUrl.empty()
                       ? DownloadTile(*order_.cache, url, is_vector_, order_.tag)
                       : PushTile(*order_.cache, url, order_.rpiCacheServerUrl, order_.tag));
    task::Sleep(kPauseBetweenJobs, *order_.clock);
  }
  log::Debug("Worker done with all jobs");
}

void PrepManager::addResult(const std::string& url, const ovra::Status& result) {
  if (!result) {
    log::Infof("Prep was unable to download %v: %v", http::RedactSensitiveURL(url), result.error());
    ++tally_.Lock()->failed;
    return;
  }
  const int64_t before = tally_.Lock()->succeeded++;
  // `before` excludes this tile, so the lines come at the 1st, 101st and 201st success and show 0,
  // 100 and 200.
  if (before % 100 == 0) log::Infof("Prep got result %v", before);
}

void PrepManager::ReportUntilDone() {
  int64_t reported = 0;
  for (bool done = false; !done;) {
    // The signal is read before the status, so the round that sees the end still reports the final
    // counts.
    done = done_.WaitFor(kReportInterval, *order_.clock);
    const pb::PBPrepareOffline status = Status();
    // Rounds without news are skipped, and `continue` still checks `done`. An order without jobs
    // stays at 0 and so reports nothing.
    if (progress_ == nullptr || status.progress() == reported) continue;
    reported = status.progress();
    progress_->Progress(status);
  }
  log::Debug("Done reporting progress");
}

MultiPrepManager::MultiPrepManager(const PrepOrder& order, IPrepareProgress* progress)
    : progress_(progress),
      raster_(order, kWorkers, /*is_vector=*/false, this),
      vector_(order, kWorkers, /*is_vector=*/true, this) {}

void MultiPrepManager::WorkWait() {
  task::Group group;
  for (PrepManager* manager : {&raster_, &vector_})
    group.Spawn([manager] { manager->Work(/*async=*/false); });
  group.Wait();
}

void MultiPrepManager::Abort() {
  raster_.Abort();
  vector_.Abort();
}

// Both managers hold the same order, so its id and extent are taken from the vector one and only
// the three counts are added.
pb::PBPrepareOffline MultiPrepManager::Status() const {
  const pb::PBPrepareOffline raster = raster_.Status();
  pb::PBPrepareOffline sum = vector_.Status();
  sum.set_progress(sum.progress() + raster.progress());
  sum.set_failures(sum.failures() + raster.failures());
  sum.set_total(sum.total() + raster.total());
  return sum;
}

void MultiPrepManager::Progress(const pb::PBPrepareOffline&) {
  if (progress_ == nullptr) return;
  const std::lock_guard lock(reporting_);
  // The manager's own status is ignored and both are read afresh under the lock. Read outside it,
  // an older sum could be delivered after a newer one and progress would seem to go back.
  const pb::PBPrepareOffline sum = Status();
  log::Debugf("Sum progress %v total %v", sum.progress(), sum.total());
  progress_->Progress(sum);
}

std::unique_ptr<MultiPrepManager> NewMultiPrepManager(const PrepOrder& order,
                                                      IPrepareProgress* progress) {
  log::Debugf("Creating prep managers with rpi %v",
              http::RedactSensitiveURL(order.rpiCacheServerUrl));
  return std::make_unique<MultiPrepManager>(order, progress);
}

}  // namespace ovra::tiles
