/*
 * Turns the entries of a login's SyncConfig into open, synced and indexed databases. At login the
 * sync filter picks the entries and they open in parallel; when a company's first job is
 * activated, the entries with its prefix open one after another. Both ways end in
 * addSyncDatabaseFromConfig, which adds the database, runs the one-time switch to full sync,
 * prunes rows that the filter no longer covers and then creates the indexes. Failures after the
 * database is added are logged and leave it open.
 */
#include "devadav/databases/opening.h"

#include <utility>

#include "base/file/file.h"
#include "base/log/log.h"
#include "base/task/guarded.h"
#include "base/task/task.h"
#include "devadav/databases/full_sync_migration.h"
#include "devadav/hooks/activated_jobs.h"
#include "devadav/jobs/attributes.h"
#include "org/orgconfig/sync_filter.h"
#include "sync/jobs/sync_filter.h"

namespace ovra::appdbs {
namespace {

// The two repairs are independent: if the first fails, the second is still tried. The second needs
// the prefix map and is left out when that can't be read. Neither failure stops the databases from
// opening.
void RepairJobFilters(const appstate::Snapshot& app) {
  const apphooks::JobsProvider provider(app);
  const jobsync::JobsSync jobs_sync(Context(), provider);
  if (const Status migrated = jobs_sync.Migration(); !migrated) {
    log::Warnf("Unable to migrate jobs sync: %v", migrated.error());
  }
  const Result<jobsync::JobPrefixes> prefixes = apphooks::getJobPrefixMap(app.store());
  if (!prefixes) {
    log::Warnf("Unable to get job prefix map for migration: %v", prefixes.error());
  } else if (const Status fixed = jobs_sync.MigrationFixWrongPrefixFilters(*prefixes); !fixed) {
    log::Infof("Unable to fix wrong prefix filters: %v", fixed.error());
  }
}

std::optional<syncclient::SyncClientDump> InitialDumpOf(const appstate::Login& login,
                                                        const pb::ConfigSyncCollection& entry) {
  // A dump needs both a file in the entry and a bucket in the config. If either is empty, the
  // database is set up without one.
  if (entry.initialdump().empty()) return std::nullopt;
  std::string bucket = orgconfig::AttachmentBucketName(login.SyncConfig, entry.name());
  if (bucket.empty()) return std::nullopt;
  return syncclient::SyncClientDump{.Bucket = std::move(bucket), .File = entry.initialdump()};
}

// A collection that syncs everything has no filter, whatever else its configuration holds.
std::optional<pb::PBSyncInputFilter> FilterOf(const pb::ConfigSyncCollection& entry) {
  if (entry.syncfilter().synceverything()) return std::nullopt;
  return orgconfig::ToPB(entry.syncfilter());
}

// The filter of a collection that is synced by job grows with each job, so it is never pruned.
bool shouldPruneDataNotInFilters(const pb::ConfigSyncCollection& entry) {
  const pb::ConfigSyncFilter& filter = entry.syncfilter();
  // The last condition also protects the caller, which dereferences the result of ToPB: an entry
  // whose filter converts to nothing is not pruned.
  return !filter.useparentglobalid() && !filter.synceverything() && orgconfig::ToPB(filter);
}

// Each field is tried on its own, so one that fails costs only its own index.
void CreateIndexes(store::Database& db, const pb::ConfigSyncCollection& entry) {
  for (const std::string& field : entry.ftsfields()) {
    const Status made = db.CreateAttributeIndexForFieldName(field, store::IndexKind::kFullText);
    if (!made) log::Errorf("Unable to add fts attribute index for %v: %v", field, made.error());
  }
  for (const std::string& field : entry.indexfields()) {
    const Status made = db.CreateAttributeIndexForFieldName(field);
    if (!made) log::Errorf("Unable to add attribute index for %v: %v", field, made.error());
  }
}

}  // namespace

Status addSyncDatabases(const appstate::Snapshot& app) {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  // Runs to its end before the first opening starts, so the repairs do not compete with the tasks
  // below.
  RepairJobFilters(app);

  // Written by several tasks, hence guarded, and still a success if none of them fails. `started`
  // needs no guard, as only this thread counts.
  task::Guarded<Status> last_failure;
  int started = 0;
  task::Group openings;
  for (const pb::ConfigSyncCollection& entry : app.login().SyncConfig) {
    if (!dbs->ColShouldBeSynced(entry.name())) continue;
    openings.Spawn([&] {
      if (Status opened = addSyncDatabaseFromConfig(app, entry); !opened) {
        last_failure.Store(std::move(opened));
      }
    });
    ++started;
  }
  // The tasks refer to `app`, the entries and `last_failure` by reference, so they must be
  // finished before this function returns.
  openings.Wait();
  log::Debugf("Added %v of %v sync dbs", started, app.login().SyncConfig.size());
  return last_failure.Load();
}

Status addSyncDatabaseFromConfig(const appstate::Snapshot& app,
                                 const pb::ConfigSyncCollection& entry,
                                 std::optional<pb::PBSyncInputFilter> filter) {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  const std::string& name = entry.name();
  ASSIGN_OR_RETURN(const std::string path, dbs->DbPathForCol(name));
  // Must be asked before AddSyncDatabase, which creates a missing file. Asked afterwards, a new
  // database would look like an old one and be pulled in full a second time.
  const bool file_existed = file::FileExists(path);

  const Context ctx;
  const syncdbs::CollectionSetup setup{.Collection = name,
                                       .Filter = filter ? std::move(filter) : FilterOf(entry),
                                       .DisablePush = entry.disablepush(),
                                       .DisablePull = entry.disablepull(),
                                       .BatchSize = entry.batchsize(),
                                       .InitialDump = InitialDumpOf(app.login(), entry)};
  ASSIGN_OR_RETURN(syncdbs::AddedSyncDatabase added, dbs->AddSyncDatabase(ctx, setup));
  syncdbs::SyncClientDatabase& db = *added.client;
  db.SendAllGlobalIdsToServer = entry.sendallglobalidstoserver();

  // A failure, for example with the server down, leaves the migration's marker unwritten, so the
  // next opening tries again.
  if (const Status migrated = migrateSyncOnlyFullSyncDatabase(ctx, app, entry, file_existed, added);
      !migrated) {
    log::Warnf("Unable to migrate sync-only fullsync database %v: %v", name, migrated.error());
  }
  // Uses the entry's own filter, not the `filter` argument. If UMOrg holds a row for 100000099 and
  // the entry now asks only for another number, that row is deleted here.
  if (shouldPruneDataNotInFilters(entry)) {
    const Status pruned = db.DeleteDataNotInFilters(*orgconfig::ToPB(entry.syncfilter()));
    if (!pruned) log::Warnf("Unable to prune sync filters: %v", pruned.error());
  }
  log::Debugf("%v initial sync: %v", name, added.summary.String());
  CreateIndexes(db.db(), entry);
  return {};
}

void addSyncDatabasesForPrefix(const appstate::Snapshot& app, std::string_view prefix,
                               std::string_view job_global_id) {
  // Any other length is ignored. An empty prefix in particular would match every collection name
  // below.
  if (prefix.size() != 2) return;
  // Other kinds of filter, or none, give null here and are left alone. The prefix is added even if
  // no job id came along, so ColShouldBeSynced can answer yes before the collection has been
  // opened.
  if (auto* filter = dynamic_cast<jobsync::SyncFilter*>(app.login().syncFilter.get())) {
    filter->AddActivatedPrefix(prefix);
  }
  log::Debugf("Adding sync databases for new prefix: %v", prefix);

  for (const pb::ConfigSyncCollection& entry : app.login().SyncConfig) {
    const std::string& name = entry.name();
    // The company's job collection has the same prefix but is left out, as this call opens the
    // others.
    if (!name.starts_with(prefix) || name.ends_with(apphooks::kJobCollectionSuffix)) continue;
    // Without a job id the filter would ask for an empty parent. The collection is skipped, and a
    // later call that has the id can open it.
    if (entry.syncfilter().useparentglobalid() && job_global_id.empty()) {
      log::Warnf("Skipping sync database %v for new prefix %v: missing initial parent global id",
                 name, prefix);
      continue;
    }
    const Status opened = addSyncDatabaseFromConfig(
        app, entry, initialSyncFilterForActivatedJob(entry, job_global_id));
    if (!opened) log::Warnf("Failed to add sync database %v: %v", name, opened.error());
  }
}

std::optional<pb::PBSyncInputFilter> initialSyncFilterForActivatedJob(
    const pb::ConfigSyncCollection& entry, std::string_view job_global_id) {
  // Only a collection that is synced by parent gets a filter made from the job. For "job-1" it
  // holds the single condition that the parent's global id is "job-1".
  if (!entry.syncfilter().useparentglobalid()) return FilterOf(entry);
  pb::PBSyncInputFilter filter;
  *filter.add_attributequeryfilter() = jobsync::JobFilter(jobs::kParentGlobalId, job_global_id);
  return filter;
}

}  // namespace ovra::appdbs
