// Makes a work team's device sync the jobs that are assigned to it, and no others.
#pragma once

#include "base/error/error.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::assignments {

// Gives each collection that an assignment names one filter alternative for each assigned job, and
// retires those of other jobs with their rows. A collection that no assignment names any more is
// left as it is, and so is one that this device does not hold. It stops at the first failure. Any
// thread may call it.
Status MaintainJobAssignmentJobFilters(const syncdbs::SyncDbs& dbs);

}  // namespace ovra::assignments
