// What a sync filter means to the sync server's stand-in. Internal to this module.
#pragma once

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::standin {

// Fails for an integer that was not sent as text, and for an operator other than "", "=", "==",
// "!=", "<>", "<", "<=", ">", ">=" and "anyOf".
Status CheckFilter(const pb::PBSyncInputFilter& filter);

// Whether the feature meets the extent, matches one of the alternatives, matches all requirements
// and passes the group; what the filter leaves out, it passes. Attributes are compared as texts,
// and ordered as numbers where both are. The key "globalid" stands for the global id, and an
// attribute that the collection lacks matches nothing.
bool PassesFilter(const model::Collection& col, const pb::PBSlimFeature& feature,
                  const pb::PBSyncInputFilter& filter);

}  // namespace ovra::standin
