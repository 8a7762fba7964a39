// The change log of a purchase order that the trade system knows: the user's local edits of its
// head since it was last saved there, kept in the order's row of the local list and replayed onto
// the trade system's current head at the next save. This computes the changes of one local store,
// leaves out noise and what the trade system owns, and drops what it freezes once it has accepted
// the order. Paths name the head's fields by their declared names.
//
// Free functions; threads may call them at once. Computing a log never fails a store: its
// failures are logged and give no log.
#pragma once

#include <optional>

#include "base/diff/diff.h"
#include "planner/planner/env.h"
#include "rireroro/purchaseorder/purchase_order.h"

namespace ovra::localorders {

// The changes of the order's head against the stored order's; none for an order without an order
// number, one not stored, or one that cannot be compared.
std::optional<diff::Changelog> changeLogFromPreviousSave(
    planner::PlannerEnv& env, const planner::PlannerStatePtr& state,
    const purchaseorder::SDPurchaseOrder& order);

// The changes that skipDiff() keeps, in their order; an empty log when none is kept.
diff::Changelog filterOutIrrelevantLocalChanges(const diff::Changelog& log);
// A change that is only noise (a zero fraction of seconds, white space at the ends of a text), has
// no path, or touches the lines, the supply points or what the trade system sets.
bool skipDiff(const diff::Change& change);

// Without the changes to the fields that the trade system freezes on an order it has accepted
// (status 2 or more); unchanged without a head.
diff::Changelog filterOutChangesFrozenByServer(const diff::Changelog& log,
                                               const rireroro::SDExtPurchaseOrder* server_head);

}  // namespace ovra::localorders
