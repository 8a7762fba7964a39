/*
 * Switches an existing database from a filtered sync to a full one, once per collection and
 * migration version. It applies to collections the login may only sync, and whose entry syncs
 * everything, pulls and does not push. The work is an empty filter, a reset delimiter and a sync,
 * in that order, and a marker in the app's store is written last so that a failure at any step
 * leaves the switch to be tried at the next opening.
 */
#include "devadav/databases/full_sync_migration.h"

#include <algorithm>

#include "base/cache/values.h"
#include "base/log/log.h"
#include "base/text/lists.h"

namespace ovra::appdbs {
namespace {

// Part of the marker's key, so a new value makes the switch run again for databases that are
// already marked.
constexpr char kMigrationVersion[] = "20260421";

bool containsSyncOnlyCollection(const syncconfig::AllFeatureAccessConfigs& access,
                                std::string_view collection) {
  return std::ranges::any_of(access, [&](const syncconfig::AllFeatureAccessConfig& entry) {
    return entry.SyncOnly &&
           text::ContainsString(entry.Collections, collection, /*ignore_case=*/true);
  });
}

bool shouldMigrateSyncOnlyFullSync(const appstate::Login& login,
                                   const pb::ConfigSyncCollection& entry) {
  return entry.syncfilter().synceverything() && entry.disablepush() && !entry.disablepull() &&
         containsSyncOnlyCollection(login.allAccessConfigs, entry.name());
}

// An absent marker and an unreadable one both count as not done: repeating the switch costs a full
// pull, while skipping it would leave rows out.
bool IsDone(cache::CacheRequestHandler& store, const std::string& key) {
  const Result<std::optional<bool>> done = cache::BoolFromCache(store, key);
  if (done) return done->value_or(false);
  log::Warnf("Unable to read sync-only fullsync migration key %v: %v", key, done.error());
  return false;
}

}  // namespace

Status migrateSyncOnlyFullSyncDatabase(const Context& ctx, const appstate::Snapshot& app,
                                       const pb::ConfigSyncCollection& entry, bool file_existed,
                                       syncdbs::AddedSyncDatabase& added) {
  if (!shouldMigrateSyncOnlyFullSync(app.login(), entry)) return {};
  const std::string& name = entry.name();
  const std::string key = Sprintf("devadav_sync_only_fullsync_%s_%s", name, kMigrationVersion);
  if (IsDone(app.store(), key)) return {};

  // A new file was first synced with the entry's present filter, so it is only marked. If the
  // marker can't be stored, the opening still succeeds, and the next one finds an existing file
  // and does the switch.
  if (!file_existed) {
    if (const Status marked = cache::IntToCache(app.store(), key, 1); !marked) {
      log::Warnf("Unable to persist sync-only fullsync migration key %v: %v", key, marked.error());
    }
    return {};
  }

  log::Infof("Migrating %v to sync-only fullsync", name);
  syncdbs::SyncClientDatabase& db = *added.client;
  RETURN_IF_ERROR(db.PutSyncFilter(pb::PBSyncInputFilter()), "put fullsync filter for %v", name);
  // Without the reset, the sync would go on from where the filtered one stopped and miss older
  // rows that the filter had kept out.
  RETURN_IF_ERROR(db.ResetServerDelimiter(), "reset server delimiter for %v", name);
  ASSIGN_OR_RETURN(const auto synced, db.TriggerSync(ctx), "sync migrated %v", name);
  added.summary.Accept(synced);
  RETURN_IF_ERROR(cache::IntToCache(app.store(), key, 1),
                  "persist sync-only fullsync migration key %v", key);
  log::Infof("Migrated %v to sync-only fullsync: %v", name, synced.String());
  return {};
}

}  // namespace ovra::appdbs
