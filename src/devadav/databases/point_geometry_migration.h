// A one-time repair of the collections of jobs. A device that synced one before it became a point
// layer may hold it with another geometry type, or hold jobs whose point never arrived.
#pragma once

#include "base/error/error.h"
#include "base/task/context.h"
#include "devadav/state/snapshot.h"

namespace ovra::appdbs {

// Pulls each open one in full if a job in it has no geometry, and notes in its file that this is
// done. One that fails, or is still no point layer, is tried again by the next call and does not
// stop the others. Nothing is deleted. Any thread may call this.
Status migrateRAravadadedPointGeometry(const Context& ctx, const appstate::Snapshot& app);

}  // namespace ovra::appdbs
