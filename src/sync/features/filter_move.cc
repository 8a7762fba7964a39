/*
 * Swaps one alternative of a database's sync filter for another by adding and then removing, once
 * two checks have shown that there is something to move.
 */
#include "sync/features/filter_move.h"

#include "sync/messages/filters.h"

namespace ovra::syncfeatures {

Result<bool> MoveSyncFilter(syncclient::SyncClientDatabase& db,
                            const pb::PBAttributeQueryFilter& from,
                            const pb::PBAttributeQueryFilter& to) {
  // Removing the one that was just added would leave none.
  if (syncmessages::ContainsFilter(syncmessages::FilterOf(from), to)) return false;
  ASSIGN_OR_RETURN(const pb::PBSyncInputFilter stored, db.GetSyncFilter(),
                   "unable to read the sync filter of %v", db.Collection);
  // A repeat of a finished move ends here, since `from` is gone. After a failed removal `from` is
  // still stored, so another try goes on.
  if (!syncmessages::ContainsFilter(stored, from)) return false;
  RETURN_IF_ERROR(db.AddSyncFilter(to), "unable to add a sync filter in %v", db.Collection);
  RETURN_IF_ERROR(db.RemoveSyncFilter(from, /*reset=*/false),
                  "unable to remove a sync filter in %v", db.Collection);
  return true;
}

}  // namespace ovra::syncfeatures
