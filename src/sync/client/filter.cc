// The stored filter: reading it, and adding and removing alternatives.

#include <utility>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "schema/wire/wire.h"
#include "sync/client/stored_state.h"
#include "sync/client/sync_client_database.h"
#include "sync/messages/filters.h"

namespace ovra::syncclient {
namespace {

using syncmessages::ContainsFilter;
using syncmessages::StringFilter;

// Makes one "globalid" alternative for each stored geometry row, so the result follows the rows
// present at the time of the call and grows with their number.
Result<pb::PBSyncInputFilter> getSyncFilterByGlobalIDs(const store::Reader& db) {
  ASSIGN_OR_RETURN(const store::DBGeometries rows, db.GetGeometries({}));
  // Without any alternative the filter would pass everything.
  if (rows.empty()) return syncmessages::FilterOf(StringFilter("_visibilityMode", "always"));
  pb::PBSyncInputFilter filter;
  for (const model::DBGeometry& row : rows) {
    *filter.add_attributequeryfilter() = StringFilter("globalid", row.GlobalId);
  }
  return filter;
}

}  // namespace

// The mode flag decides first. While it is on, the value under kFilterKey is not read but stays
// stored, and it counts again once the mode is turned off.
Result<pb::PBSyncInputFilter> SyncClientDatabase::GetSyncFilter() const {
  ASSIGN_OR_RETURN(const bool by_global_ids, GetSyncByLocalGlobalIds());
  if (by_global_ids) return getSyncFilterByGlobalIDs(db());
  ASSIGN_OR_RETURN(const std::string bytes, StoredBytes(db(), kFilterKey));
  return wire::Decode<pb::PBSyncInputFilter>(bytes);
}

// Takes a turn of its own. Code that already holds one, such as AddSyncFilter, passes it to the
// overload below instead.
Status SyncClientDatabase::PutSyncFilter(const pb::PBSyncInputFilter& filter) {
  return PutSyncFilter(turns_.Take(), filter);
}

// The turn is not used in the body. Asking for it makes callers show that they hold one while the
// filter is replaced.
Status SyncClientDatabase::PutSyncFilter(const Turn& /*turn*/,
                                         const pb::PBSyncInputFilter& filter) {
  // Encoded before anything is written, so a filter that cannot be encoded leaves the stored one
  // as it was.
  const Result<std::string> bytes = wire::Encode(filter);
  if (!bytes) return log::Failure(bytes.error(), "Unable to put sync filter");
  return db().InsertValueForKey(kFilterKey, *bytes);
}

Status SyncClientDatabase::SetSyncByLocalGlobalIds(bool on) {
  const Turn turn = turns_.Take();
  return db().InsertValueForKey(kByLocalGlobalIdsKey, std::string(1, on ? '\1' : '\0'));
}

Result<bool> SyncClientDatabase::GetSyncByLocalGlobalIds() const {
  ASSIGN_OR_RETURN(const std::string flag, StoredBytes(db(), kByLocalGlobalIdsKey));
  // An empty value reads as off, just like the zero byte that SetSyncByLocalGlobalIds(false)
  // writes.
  return flag.starts_with('\1');
}

Result<bool> SyncClientDatabase::AddSyncFilter(const pb::PBAttributeQueryFilter& alternative) {
  // Held from the read to the write. Otherwise two callers could start from the same filter, and
  // the later write would drop the alternative of the earlier one.
  const Turn turn = turns_.Take();
  Result<pb::PBSyncInputFilter> filter = GetSyncFilter();
  if (!filter) return log::Failure(filter.error(), "Unable to add attribute filter");
  if (ContainsFilter(*filter, alternative)) {
    log::Debugf("Filter %v already added in %v", syncmessages::LogTextWithoutValues(alternative),
                RecordName(db()));
    return false;
  }
  *filter->add_attributequeryfilter() = alternative;
  RETURN_IF_ERROR(PutSyncFilter(turn, *filter));
  return true;
}

Result<bool> SyncClientDatabase::AddSyncStringFilter(std::string_view key, std::string_view value) {
  return AddSyncFilter(StringFilter(key, value));
}

Result<SyncClientSummary> SyncClientDatabase::AddSyncFilters(const Context& ctx,
                                                             const pb::PBSyncInputFilter& filter,
                                                             bool no_sync) {
  SyncClientSummary summary{.Collection = Collection};
  const Result<pb::PBSyncInputFilter> before = GetSyncFilter();
  if (!before) return log::Failure(before.error(), "Unable to add attribute filter");
  // A first look without a turn: if all is there already, neither a turn nor an exchange is
  // needed, and the summary carries just the collection name.
  if (syncmessages::ContainsFilters(*before, filter)) return summary;

  // Runs under the turn it is handed: the one taken below for `no_sync`, or the one
  // PullExtraFilter passes in.
  const auto add = [&](const Turn& turn) -> Status {
    // Read anew, since others may have changed it meanwhile.
    Result<pb::PBSyncInputFilter> stored = GetSyncFilter();
    if (!stored) return log::Failure(stored.error(), "Unable to add attribute filter");
    for (const pb::PBAttributeQueryFilter& alternative : filter.attributequeryfilter()) {
      // `stored` grows within the loop, so an alternative that `filter` holds twice is added once
      // as well.
      if (ContainsFilter(*stored, alternative)) continue;
      log::Debugf("Adding new filter %v for %v", syncmessages::LogTextWithoutValues(alternative),
                  RecordName(db()));
      *stored->add_attributequeryfilter() = alternative;
    }
    return PutSyncFilter(turn, *stored);
  };
  if (no_sync) {
    ASSIGN_OR_RETURN(const Turn turn, turns_.Take(ctx));
    RETURN_IF_ERROR(add(turn));
    return summary;
  }

  // Added in the turn of the pull's last page. An exchange in between would still use the old
  // filter, and could take the server delimiter past a row that neither of them fetched.
  ASSIGN_OR_RETURN(SyncClientSummary synced, TriggerSync(ctx));
  synced.PerformedFilters = {filter};
  RETURN_IF_ERROR(PullExtraFilter(ctx, filter, add, synced));
  summary.Accept(synced);
  return summary;
}

// Returns false if the alternative is not stored, and then `reset` has no effect either. With
// `reset` the next exchange starts from an empty sync state in both directions.
Result<bool> SyncClientDatabase::RemoveSyncFilter(const pb::PBAttributeQueryFilter& alternative,
                                                  bool reset) {
  const Turn turn = turns_.Take();
  Result<pb::PBSyncInputFilter> filter = GetSyncFilter();
  if (!filter) return log::Failure(filter.error(), "Unable to remove attribute filter");
  if (!ContainsFilter(*filter, alternative)) return false;

  if (reset) {
    // Neither failure here stops the removal: both are logged, and the filter is still written
    // below with the old sync state in place.
    if (const Result<std::string> id = Server->GetClientId(); !id) {
      log::Errorf("Unable to get server client id: %v", id.error());
    } else if (const Status stored = putSyncClientState(turn, {}); !stored) {
      log::Errorf("Unable to reset the sync state of %v: %v", Collection, stored.error());
    }
  }
  syncmessages::RemoveFilter(*filter, alternative);
  RETURN_IF_ERROR(PutSyncFilter(turn, *filter));
  return true;
}

}  // namespace ovra::syncclient
