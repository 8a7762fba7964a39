// A configured sync filter in the form that the sync server takes.
#pragma once

#include <optional>
#include <vector>

#include "schema/messages/messages.h"

namespace ovra::orgconfig {

// The conditions of which one must hold; absent when there are none. Each is either "anyOf" or
// equality with its text, whatever its operator.
std::optional<pb::PBSyncInputFilter> ToPB(const pb::ConfigSyncFilter& filter);

// The conditions that must all hold.
std::vector<pb::PBAttributeQueryFilter> RequiredValueFilter(const pb::ConfigSyncFilter& filter);

}  // namespace ovra::orgconfig
