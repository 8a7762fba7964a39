// The background loop: a ping, a full pass, and then a push-only pass every second until the next
// full one is due.

#include "base/log/log.h"
#include "base/task/sleep.h"
#include "sync/registry/pass_runner.h"

namespace ovra::syncdbs {
namespace {

constexpr Duration kStartDelay = 10s;
constexpr Duration kDelayAfterFailedPing = 30s;
constexpr Duration kDelayAfterFailedPass = 5s;
constexpr Duration kPushInterval = 1s;

}  // namespace

void PassRunner::RunLoop() {
  // Each round ends in a Sleep or a plain success, so a failed ping or pass only delays the next
  // round. The loop ends when a Sleep fails, as when `stop_` is cancelled.
  Status running = Sleep(kStartDelay);
  while (running) running = RunRound();
  log::Debug("Sync loop stopped");
}

Status PassRunner::RunRound() {
  const Status ping = options_.Server->Ping(stop_);
  failures_.reportPingResult(ping);
  if (!ping) return Sleep(kDelayAfterFailedPing);

  if (const Status synced = SyncAll(stop_, {}).Error(); !synced) {
    log::Debugf("Sync got error, so trying again in a few seconds. %v", synced.error());
    return Sleep(kDelayAfterFailedPass);
  }

  // Whole seconds only: 2.5 s gives two push-only passes, and less than 1 s gives none, so the
  // round then just sleeps for the interval.
  const int64_t push_passes = options_.SyncInterval / kPushInterval;
  if (push_passes == 0) return Sleep(options_.SyncInterval);
  for (int64_t i = 0; i < push_passes; ++i) {
    RETURN_IF_ERROR(Sleep(kPushInterval));
    const SyncClientSummaries pushed = SyncAll(stop_, {.pushOnly = true});
    // A failed push neither ends the round nor is logged here; the next pass follows a second
    // later.
    if (!pushed.HasErrors()) pushed.LogIfInteresting();
  }
  return {};
}

Status PassRunner::Sleep(Duration duration) const {
  return task::Sleep(stop_, duration, *options_.clock);
}

}  // namespace ovra::syncdbs
