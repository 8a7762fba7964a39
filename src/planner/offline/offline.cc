/*
 * Prepares rectangles of the map for offline use and keeps the list of prepared areas as one item
 * in the caching proxy's store. PrepareOffline checks its input and leaves the work to a
 * background task, while OfflineProgress receives the reports, records the area on the first
 * complete one and passes each on to the host. Deletions and running preparations meet through
 * counters in the env: a deletion raises one before it removes anything, and a preparation records
 * its area only if the count is still what it was at its start. The counters, and the steps that
 * read the list and write it back, run under offlineAreasLock().
 */
#include "planner/offline/offline.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/cache/values.h"
#include "base/log/log.h"
#include "map/viewmodel/offline.h"
#include "proxy/server/options.h"
#include "schema/wire/log_text.h"
#include "schema/wire/wire.h"

namespace ovra::planner {
namespace {

constexpr int64_t kMaxTilesAtStartLevel = 100;
constexpr int64_t kLoggedEvery = 50;

// A preparation with what it reports to, owned by its background task.
struct Preparation {
  Preparation(PlannerEnv& env, const PlannerStatePtr& state, const tiles::PrepOrder& order)
      : progress(env, state, order.orderID),
        manager(tiles::NewMultiPrepManager(order, &progress)) {}

  // Declared before the manager, which is built with its address: members are initialised in the
  // order of declaration. The address has to stay good while the manager works, so a Preparation
  // is shared by pointer and not moved.
  OfflineProgress progress;
  std::shared_ptr<tiles::MultiPrepManager> manager;
};

// The entry of a finished preparation. The report counts a tile that failed as handled, but the
// area lacks it: its entry counts only the tiles that came, below the total, so that it does not
// pass for ready, and keeps the number that failed.
pb::PBPrepareOffline AsRecorded(const pb::PBPrepareOffline& report) {
  // A copy is changed, because the host still gets the report as it came, with the failed tiles
  // counted as handled.
  pb::PBPrepareOffline recorded = report;
  if (report.failures() > 0) {
    // With 31 tiles handled and 19 of them failed, the entry says 12 of 31. The lower bound of 0
    // holds should a report count more failures than progress.
    recorded.set_progress(std::max<int64_t>(report.progress() - report.failures(), 0));
    log::Warnf("Offline area %v lacks %v of its %v tiles", report.orderid(), report.failures(),
               report.total());
  }
  return recorded;
}

// How often the area was deleted, alone or with all the others; the caller holds
// offlineAreasLock().
int64_t DeletionsLocked(PlannerEnv& env, std::string_view area_id) {
  // Looked up with find, so that asking about an area that was never deleted adds no entry for it.
  const auto found = env.offlineAreaDeletions().find(area_id);
  const int64_t alone = found == env.offlineAreaDeletions().end() ? 0 : found->second;
  // Both counters are only ever raised here, so the sum changes with either kind of deletion: one
  // of the area alone and two of everything give 3.
  return alone + env.offlineAreasCleared();
}

// For callers that do not hold the lock yet, as when an OfflineProgress is built.
int64_t Deletions(PlannerEnv& env, std::string_view area_id) {
  const std::lock_guard lock(env.offlineAreasLock());
  return DeletionsLocked(env, area_id);
}

// The caller holds offlineAreasLock().
Status PersistLocked(PlannerEnv& env, const PlannerStatePtr& state,
                     const pb::PBPrepareOffline& area) {
  const pb::PBPrepareOffline recorded = AsRecorded(area);
  // A stored list that cannot be read or decoded ends the call before anything is written. Going
  // on with an empty list would overwrite the other areas with this one.
  ASSIGN_OR_RETURN(pb::PBPrepareOfflineList list, preparedOfflineAreas(env, state));
  bool replaced = false;
  for (pb::PBPrepareOffline& entry : *list.mutable_values()) {
    if (entry.orderid() != recorded.orderid()) continue;
    entry = recorded;
    replaced = true;
  }
  if (!replaced) *list.add_values() = recorded;
  ASSIGN_OR_RETURN(const std::string bytes, wire::Encode(list));
  return cache::BytesToCache(*state->cacheServer, kOfflineAreasKey, bytes);
}

// A rectangle with a corner that is no number covers no tile: its area would be recorded as ready
// for offline use with nothing fetched.
bool CoversGround(double xmin, double ymin, double xmax, double ymax) {
  // Only finiteness is tested: a single point, with xmin equal to xmax, passes and is prepared.
  return std::isfinite(xmin) && std::isfinite(ymin) && std::isfinite(xmax) && std::isfinite(ymax);
}

}  // namespace

BoolResult PrepareOffline(PlannerEnv& env, const PlannerStatePtr& state, const std::string& area_id,
                          double xmin, double ymin, double xmax, double ymax) {
  if (!CoversGround(xmin, ymin, xmax, ymax)) {
    return NewBoolResultMsg("Ugyldig kartområde: hjørnene må være tall");
  }
  if (!state->cacheServer) {
    return NewBoolResultErr(Errorf("the caching proxy is not running"), "Mangler server konfig");
  }
  const Result<mapservices::ServerDocument> services = state->cacheServer->ServerJSON();
  if (!services) return NewBoolResultErr(services.error(), "Mangler server konfig");
  // Without an organisation's configuration there are no layers, so the preparation has no tiles
  // and ends with 0 of 0.
  const pb::Config config = state->orgConfig ? *state->orgConfig : pb::Config();

  // The area id goes in twice: as orderID it names the area in the reports and the list, as tag it
  // marks the tiles so that DeleteFromPreparedOffline can find them.
  auto preparation = std::make_shared<Preparation>(
      env, state,
      tiles::PrepOrder{.orderID = area_id,
                       .extent = {.Xmax = xmax,
                                  .Xmin = xmin,
                                  .Ymax = ymax,
                                  .Ymin = ymin,
                                  .SpatialReference = {.Wkid = 25833}},
                       .cache = state->cacheServer,
                       .source = mapmodel::NewLayerSourceConfig(config, services->parsed),
                       .maxTiles = kMaxTilesAtStartLevel,
                       .tag = area_id});
  // The newest preparation takes the place of an earlier one, which works on. A deletion can abort
  // only the one stored here; the others are kept off the list by the deletion count.
  env.currentPreparation().Store(preparation->manager);
  // The captured pointer keeps the manager and its progress alive after this function has
  // returned. The env is held by reference and must outlive the task.
  env.preparations().Spawn([preparation] {
    preparation->manager->WorkWait();
    // A rectangle without tiles reports nothing while it works.
    if (!preparation->progress.Recorded()) {
      // Equal counts, such as 0 of 0, pass for finished. A preparation that ended early with
      // progress below its total is not recorded.
      const pb::PBPrepareOffline status = preparation->manager->Status();
      if (status.progress() == status.total()) preparation->progress.Progress(status);
    }
  });
  return {.Success = true};
}

// The count is read before the manager exists, so a deletion at any time during the work makes a
// difference that Progress can see.
OfflineProgress::OfflineProgress(PlannerEnv& env, PlannerStatePtr state, const std::string& area_id)
    : env_(env), state_(std::move(state)), deletions_(Deletions(env, area_id)) {}

void OfflineProgress::Progress(const pb::PBPrepareOffline& report) {
  // The exchange runs only for a complete report and gives the old value, so just the first one
  // enters. The flag stays set when the recording below fails or is skipped: it is not tried
  // again.
  if (report.progress() == report.total() && !recorded_.exchange(true)) {
    log::Debugf("Job done, persisting state %v and removing url manager", wire::LogText(report));
    env_.currentPreparation().With([&](std::shared_ptr<tiles::MultiPrepManager>& current) {
      // A preparation started since stays the current one.
      if (current && current->Status().orderid() == report.orderid()) current = nullptr;
    });
    // The lambda bounds the lock. The comparison and the write share one hold, so no deletion can
    // raise the count between them, and the lock is free again before the host is called.
    const Status persisted = [&]() -> Status {
      const std::lock_guard lock(env_.offlineAreasLock());
      // The tiles that it fetched before the deletion went with the area.
      if (DeletionsLocked(env_, report.orderid()) != deletions_) {
        log::Infof("Offline area %v was deleted while it was prepared: not recording it",
                   report.orderid());
        // A deleted area is no failure: the empty Status keeps the error below from being logged.
        return {};
      }
      return PersistLocked(env_, state_, report);
    }();
    if (!persisted) {
      log::Errorf("Unable to persist offline area %v: %v", wire::LogText(report),
                  persisted.error());
    }
  }
  if (report.progress() % kLoggedEvery == 0) {
    log::Debugf("Progress callback %v/%v (%v)", report.progress(), report.failures(),
                report.total());
  }
  pb::PBCallback event;
  *event.mutable_prepareoffline() = report;
  // Sent after the recording, so a host that reads the list on the complete report finds the area
  // there if it was recorded.
  env_.events()->passCallback(event);
}

BoolResult DeleteAllCachedMapData(PlannerEnv& env, const PlannerStatePtr& state) {
  if (!state->cacheServer) return NewBoolResultErr(Errorf("no cache server"), "sletting feilet");
  // The tiles of every preparation still running go too: the current one stops, and none of them
  // records its area when it ends.
  {
    // Raised before the tiles go. Were it raised afterwards, a preparation that completed in
    // between could list an area whose tiles had just been deleted.
    const std::lock_guard lock(env.offlineAreasLock());
    ++env.offlineAreasCleared();
  }
  env.currentPreparation().With([](std::shared_ptr<tiles::MultiPrepManager>& current) {
    if (!current) return;
    current->Abort();
    current = nullptr;
  });
  // If this fails, the current preparation is already aborted and those begun earlier will still
  // record nothing.
  const Result<int64_t> rows = state->cacheServer->DeleteCollection(proxy::kMapCache);
  if (!rows) return NewBoolResultErr(rows.error(), "sletting feilet");
  if (const Status removed = cache::RemoveFromCache(*state->cacheServer, kOfflineAreasKey);
      !removed) {
    return NewBoolResultErr(removed, "sletting feilet");
  }
  log::Infof("Deleted %d rows from %v", *rows, proxy::kMapCache);
  return {.Success = true};
}

Result<pb::PBPrepareOfflineList> preparedOfflineAreas(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->cacheServer) return Errorf("the caching proxy is not running");
  ASSIGN_OR_RETURN(const std::optional<std::string> bytes,
                   cache::BytesFromCache(*state->cacheServer, kOfflineAreasKey));
  // A failed read has left with its error above; a key that was never stored is no error and gives
  // an empty list.
  if (!bytes) {
    log::Debug("No areas prepped offline yet");
    return pb::PBPrepareOfflineList();
  }
  ASSIGN_OR_RETURN(pb::PBPrepareOfflineList list, wire::Decode<pb::PBPrepareOfflineList>(*bytes));
  log::Debugf("Prepped offline: %v", wire::LogText(list));
  return list;
}

// Unlike OfflineProgress, this does not look at the deletion count: it records the area whatever
// was deleted before.
Status persistPreparedOfflineArea(PlannerEnv& env, const PlannerStatePtr& state,
                                  const pb::PBPrepareOffline& area) {
  const std::lock_guard lock(env.offlineAreasLock());
  return PersistLocked(env, state, area);
}

ByteResult PreparedOfflineAreas_PBPrepareOfflineList(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->cacheServer) {
    return NewByteResultErr(Errorf("the caching proxy is not running"),
                            "Feil ved uthenting av nedlastede kartområder");
  }
  Result<std::optional<std::string>> bytes =
      cache::BytesFromCache(*state->cacheServer, kOfflineAreasKey);
  if (!bytes)
    return NewByteResultErr(bytes.error(), "Feil ved uthenting av nedlastede kartområder");
  // Nothing stored becomes empty bytes, which decode as a list without entries.
  std::string stored = std::move(*bytes).value_or("");
  log::Debugf("Offline areas returning %v bytes", stored.size());
  return {.Bytes = std::move(stored)};
}

BoolResult DeleteFromPreparedOffline(PlannerEnv& env, const PlannerStatePtr& state,
                                     const std::string& area_id) {
  if (!state->cacheServer) {
    return NewBoolResultErr(Errorf("the caching proxy is not running"), "Feil ved sletting av %v",
                            area_id);
  }
  // A preparation of the area that is still running stops, and records nothing when it ends.
  {
    const std::lock_guard lock(env.offlineAreasLock());
    // The first deletion of an id creates its counter at 0 and raises it to 1. The lock is let go
    // after this, so that it is not held while tiles are deleted.
    ++env.offlineAreaDeletions()[area_id];
  }
  env.currentPreparation().With([&](std::shared_ptr<tiles::MultiPrepManager>& current) {
    if (!current || current->Status().orderid() != area_id) return;
    current->Abort();
    current = nullptr;
  });
  // Only map tiles carry an area's tag; every untagged row has the empty one.
  int64_t removed = 0;
  // An empty id skips only the tiles; an entry with an empty id is still taken off the list below.
  if (!area_id.empty()) {
    const Result<int64_t> rows =
        state->cacheServer->DeleteTagInCollection(proxy::kMapCache, area_id);
    if (!rows) return NewBoolResultErr(rows.error(), "Feil ved sletting av %v", area_id);
    removed = *rows;
  }
  log::Infof("Removed %v tiles tagged %v", removed, area_id);
  // Held from the read to the write, so that an area recorded by another thread at the same time
  // is not lost.
  const std::lock_guard lock(env.offlineAreasLock());
  Result<pb::PBPrepareOfflineList> list = preparedOfflineAreas(env, state);
  if (!list) return NewBoolResultErr(list.error(), "Feil ved lesing av nedlastede kartområder");
  pb::PBPrepareOfflineList kept;
  // An id that is not listed leaves the same list to be written back, and the call succeeds.
  for (const pb::PBPrepareOffline& entry : list->values()) {
    if (entry.orderid() != area_id) *kept.add_values() = entry;
  }
  const Result<std::string> bytes = wire::Encode(kept);
  if (!bytes) return NewBoolResultErr(bytes.error(), "Feil ved serialisering");
  // The Status is handed over even when the write went well, and then gives a successful result.
  return NewBoolResultErr(cache::BytesToCache(*state->cacheServer, kOfflineAreasKey, *bytes),
                          "Feil ved lagring");
}

}  // namespace ovra::planner
