// Logs the sync server's being out of reach as episodes, not once for every failure. Internal to
// this module.
#pragma once

#include "base/error/error.h"
#include "base/logdedup/failure_episodes.h"
#include "base/oqtime/clock.h"
#include "sync/client/summary.h"

namespace ovra::syncdbs {

// Cancellations are no failures. Threads may share it.
class FailureReports {
 public:
  explicit FailureReports(const Clock& clock) : episodes_(300s, clock, log::Level::kWarn) {}

  void reportPingResult(const Status& ping);

  // A failure that is not the network's is logged by itself. An episode ends only with a pass in
  // which the server answered.
  void reportSyncResults(const syncclient::SyncClientSummaries& pass);

  void flushFailureEpisodes() { episodes_.Flush(); }

 private:
  log::FailureEpisodeTracker episodes_;
};

}  // namespace ovra::syncdbs
