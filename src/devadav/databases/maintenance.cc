/*
 * Syncs the job collections on demand or in the background, and uploads the databases. The
 * background path passes a throttle, spawns a task, runs the same refresh as a direct call, and
 * sends the host an event only if that succeeded. The calls need a login with open databases: two
 * answer an error without them, and the background trigger does nothing.
 */
#include "devadav/databases/maintenance.h"

#include <string>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "base/task/for_each.h"
#include "base/task/single_flight.h"
#include "base/task/task.h"
#include "base/task/timer.h"
#include "devadav/hooks/activated_jobs.h"

namespace ovra::appdbs {
namespace {

constexpr int kRefreshWorkers = 10;
constexpr Duration kRefreshPause = 10s;

Status SyncToTheEnd(const syncdbs::SyncDbs& dbs, const std::vector<std::string>& collections) {
  const task::Timer timer =
      task::NewTimerf("refreshAllRAravadaded for %v collections", collections.size());
  const Status synced = task::ForEach(
      Context(), collections,
      [&](const Context& ctx, const std::string& collection) -> Status {
        ASSIGN_OR_RETURN(const auto db, dbs.GetSyncDb(collection));
        ASSIGN_OR_RETURN(const auto summary, db->TriggerSync(ctx));
        summary.LogIfInteresting();
        return {};
      },
      task::WithMaxWorkers(kRefreshWorkers));
  timer.Inform();
  return synced;
}

void RefreshAndTell(const appstate::Snapshot& app, const std::string& view_model_name) {
  const task::Timer timer =
      task::NewTimerf("triggerBackgroundRAravadadedRefresh(%s)", view_model_name);
  if (const Status refreshed = refreshAllRAravadaded(app)) {
    // Sent after the sync has ended, so a host that asks for the view model again reads the new
    // rows.
    app.env().events.RefreshViewModel("", view_model_name);
  } else {
    log::Warnf("Background RAravadaded refresh failed for %s: %v", view_model_name,
               refreshed.error());
  }
  timer.Inform();
}

}  // namespace

Status refreshAllRAravadaded(const appstate::Snapshot& app) {
  const syncdbs::SyncDbs* dbs = app.SyncDbs();
  if (dbs == nullptr) return Errorf("devadav yet initialized");
  // Shared by all callers and deliberately never destroyed, so a background task that is still
  // running at process exit does not meet a destructed object.
  static auto* const refreshes = new task::SingleFlight<Status>;
  return refreshes->Do("refreshAllRAravadaded", [dbs] {
    return SyncToTheEnd(*dbs, dbs->CollectionNames({apphooks::kJobCollectionSuffix}));
  });
}

void triggerBackgroundRAravadadedRefresh(const appstate::Snapshot& app,
                                         std::string_view view_model_name) {
  // Checked before the throttle, so a call that can do nothing does not use up the ten-second
  // slot.
  if (app.SyncDbs() == nullptr || view_model_name.empty()) return;
  app.env().syncThrottle.TriggerIfMoreThanSince(kRefreshPause, [&] {
    // The task outlives this call, so it takes its own copy of the snapshot and turns the view
    // into a string. The caller's buffer may be gone by the time the name is used.
    task::Spawn([app, name = std::string(view_model_name)] { RefreshAndTell(app, name); });
  });
}

Result<pb::PBString> UploadSyncDatabases(const appstate::Snapshot& app) {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  pb::PBString location;
  ASSIGN_OR_RETURN(*location.mutable_value(),
                   dbs->Uploads().UploadSyncDbsToBucket("VozuVarora", app.config().Prod));
  return location;
}

}  // namespace ovra::appdbs
