// Some users may read the whole of a collection that an earlier version synced through a filter.
// Its database is switched over once. Private to this module.
#pragma once

#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::appdbs {

// Adds what it syncs to `added.summary`. A file that has only just been made needs no switch.
Status migrateSyncOnlyFullSyncDatabase(const Context& ctx, const appstate::Snapshot& app,
                                       const pb::ConfigSyncCollection& entry, bool file_existed,
                                       syncdbs::AddedSyncDatabase& added);

}  // namespace ovra::appdbs
