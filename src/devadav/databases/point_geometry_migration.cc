/*
 * Restores missing geometry in the point collections of databases that are already open. For each
 * collection it checks a marker, makes sure that the local layer is a point layer, counts the rows
 * without geometry and, if there are some, pulls everything again. The marker is written last, so
 * an error on the way means that the collection is checked again next time. Collections are
 * handled one after another, and their errors are gathered.
 */
#include "devadav/databases/point_geometry_migration.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/log/log.h"

namespace ovra::appdbs {
namespace {

using syncdbs::SyncClientDatabase;
using syncdbs::SyncClientSummary;

// Kept in each collection's own database, so every collection is marked separately. Changing the
// key makes the migration run again.
constexpr char kMarkerKey[] = "raravadaded_point_geometry_migration_v1";

struct RowCounts {
  int64_t missing = 0;
  int64_t total = 0;
};

Result<RowCounts> countRowsWithoutGeometry(const SyncClientDatabase& client) {
  ASSIGN_OR_RETURN(const store::DBGeometries rows, client.db().GetGeometries({}));
  // A row counts as missing when its geometry bytes are empty. An empty collection gives 0 of 0,
  // which needs no pull.
  return RowCounts{
      .missing = std::ranges::count_if(rows, [](const auto& row) { return row.GeomBytes.empty(); }),
      .total = std::ssize(rows)};
}

Result<bool> hasCompletedRAravadadedPointGeometryMigration(const SyncClientDatabase& client) {
  ASSIGN_OR_RETURN(const auto marker, client.db().ValueForKey(kMarkerKey));
  // The value only has to be non-empty; the counts stored in it are not read back here.
  return marker && !marker->value.empty();
}

Status markRAravadadedPointGeometryMigrationDone(SyncClientDatabase& client, RowCounts before,
                                                 RowCounts after) {
  // With 3 of 10 rows missing before and none after, the value reads
  // "missing_before=3,total_before=10,missing_after=0,total_after=10".
  return client.db().InsertValueForKey(
      kMarkerKey, Sprintf("missing_before=%v,total_before=%v,missing_after=%v,total_after=%v",
                          before.missing, before.total, after.missing, after.total));
}

Status Sync(const Context& ctx, SyncClientDatabase& client, SyncClientSummary& summary) {
  ASSIGN_OR_RETURN(const SyncClientSummary pass, client.TriggerSync(ctx));
  // Adds this pass to the running total, since one migration may sync twice: once for the layer's
  // type and once for the full pull.
  summary.Accept(pass);
  return {};
}

// Answers whether it is one, if need be after fetching its layer document again.
Result<bool> BecomePointLayer(const Context& ctx, SyncClientDatabase& client,
                              SyncClientSummary& summary) {
  ASSIGN_OR_RETURN(model::CollectionPtr col, client.db().GetTheCollection());
  // A local type other than point may be out of date, so it is read again after a sync. With no
  // local collection at all there is no sync, and the answer is no.
  if (col && col->GeometryType != pb::POINT) {
    log::Infof(
        "%v has local geometry type %v, refreshing info-json before RAravadaded point migration",
        client.Collection, pb::PBGeometryType_Name(col->GeometryType));
    RETURN_IF_ERROR(Sync(ctx, client, summary));
    ASSIGN_OR_RETURN(col, client.db().GetTheCollection());
  }
  return col && col->GeometryType == pb::POINT;
}

// Answers the counts afterwards.
Result<RowCounts> PullInFull(const Context& ctx, SyncClientDatabase& client, RowCounts before,
                             SyncClientSummary& summary) {
  log::Infof(
      "%v has %v/%v point features without local geometry after info-json migration; forcing full "
      "pull",
      client.Collection, before.missing, before.total);
  // The reset must come before the sync, which would otherwise fetch only what is new and pass
  // over the old rows that lack geometry.
  RETURN_IF_ERROR(client.ResetServerDelimiter());
  RETURN_IF_ERROR(Sync(ctx, client, summary));

  // Counted afresh, because the pull may also have changed the number of rows. Rows that still
  // lack geometry give a warning, not an error.
  ASSIGN_OR_RETURN(const RowCounts after, countRowsWithoutGeometry(client));
  if (after.missing == 0) {
    log::Infof("%v RAravadaded point migration restored geometry for %v rows", client.Collection,
               before.missing);
  } else {
    log::Warnf("%v RAravadaded point migration left %v/%v rows without geometry after full pull",
               client.Collection, after.missing, after.total);
  }
  return after;
}

Result<SyncClientSummary> migrateRAravadadedPointGeometryDB(const Context& ctx,
                                                            SyncClientDatabase& client) {
  SyncClientSummary summary = {.Collection = client.Collection};
  ASSIGN_OR_RETURN(const bool done, hasCompletedRAravadadedPointGeometryMigration(client));
  if (done) return summary;
  ASSIGN_OR_RETURN(const bool is_point_layer, BecomePointLayer(ctx, client, summary));
  // Leaves without a marker, so a collection that becomes a point layer later is still migrated.
  if (!is_point_layer) return summary;

  ASSIGN_OR_RETURN(const RowCounts before, countRowsWithoutGeometry(client));
  // When nothing is missing there is no pull, and the marker gets the same counts before and
  // after.
  RowCounts after = before;
  if (before.missing > 0) {
    ASSIGN_OR_RETURN(after, PullInFull(ctx, client, before, summary));
  }
  RETURN_IF_ERROR(markRAravadadedPointGeometryMigrationDone(client, before, after));
  return summary;
}

Status MigrateCollection(const Context& ctx, const syncdbs::SyncDbs& dbs, std::string_view name) {
  ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr client, dbs.GetSyncDbMaybe(name));
  // A collection that is no longer open is passed over without an error.
  if (!client) return {};
  ASSIGN_OR_RETURN(const auto summary, migrateRAravadadedPointGeometryDB(ctx, *client));
  summary.LogIfInteresting({"RAravadaded point migration"});
  return {};
}

}  // namespace

Status migrateRAravadadedPointGeometry(const Context& ctx, const appstate::Snapshot& app) {
  if (app.SyncDbs() == nullptr) {
    log::Debug("RAravadaded point migration: skipping because DevaDav sync dbs are not available");
    return {};
  }
  const std::vector<std::string> names = app.SyncDbs()->CollectionNames({"RAravadaded"});
  if (names.empty()) return {};
  log::Debugf("RAravadaded point migration: checking %v DevaDav collections", names.size());

  std::vector<Error> errors;
  for (const std::string& name : names) {
    // One failure does not stop the rest. The error is wrapped with the collection's name, so the
    // joined result tells which ones failed.
    if (const Status migrated = MigrateCollection(ctx, *app.SyncDbs(), name); !migrated) {
      errors.push_back(migrated.error().Wrap(name));
    }
  }
  return JoinErrors(std::move(errors));
}

}  // namespace ovra::appdbs
