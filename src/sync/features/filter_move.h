// Moves a database's sync filter from a thing's old id to its new one. Any thread may call it.
#pragma once

#include "base/error/error.h"
#include "schema/messages/messages.h"
#include "sync/client/sync_client_database.h"

namespace ovra::syncfeatures {

// Replaces the filter alternative `from` by `to`, leaving the database's sync state as it is. The
// new alternative is added before the old one goes, so that the database pulls both in between,
// never neither, and a failure leaves `from` in place for another try. A database without `from`
// keeps its filter, and so does one where the two are the same. Answers whether it moved.
Result<bool> MoveSyncFilter(syncclient::SyncClientDatabase& db,
                            const pb::PBAttributeQueryFilter& from,
                            const pb::PBAttributeQueryFilter& to);

}  // namespace ovra::syncfeatures
